// Link pages lead from picture to picture in album order, across index pages
// and runs: by key, by swipe, and by plain links without JavaScript; the back
// button goes back a picture, and the next picture is fetched ahead.
'use strict';

const assert = require('node:assert/strict');
const path = require('path');

const name = (url) => path.basename(new URL(url).pathname);

// The link pages in album order, as the index pages list them.
async function albumOrder(env, g) {
  const v = await env.visit(env.browser, g.file('page00001.html'));
  const order = [];
  for (;;) {
    order.push(...(await v.page.$$eval('main figure > a', (as) => as.map((a) => a.href))));
    if (!(await v.page.$('a[rel="next"]'))) break;
    await env.follow(v.page, 'a[rel="next"]');
  }
  await v.close();
  return order;
}

let made = null;
function modernGallery(env) {
  if (!made) {
    made = env.gallery('pictures', { pictures: 7, args: ['--theme', 'modern', '--set', 'ThumbLine=2', '--set', 'RowsPerPage=2'] });
    made.add(3, 'q').run();
  }
  return made;
}

module.exports = {
  'the arrow keys, Escape and the back button move between pictures in album order': async (env) => {
    const g = modernGallery(env);
    const order = await albumOrder(env, g);
    assert.equal(order.length, 10);
    const v = await env.visit(env.browser, new URL(order[0]).pathname);
    const seen = [v.page.url()];
    for (let i = 1; i < order.length; ++i) seen.push(await env.pressKey(v.page, 'ArrowRight'));
    assert.deepEqual(seen.map(name), order.map(name));
    // The ends lead nowhere, and every link and picture of a page is there.
    assert.equal(await env.pressKey(v.page, 'ArrowRight', { moves: false }), order[9]);
    assert.equal(await v.page.$('a[rel="next"]'), null);
    assert.deepEqual(await env.brokenReferences(v.page), []);
    assert.equal(name(await env.pressKey(v.page, 'ArrowLeft')), name(order[8]));
    await v.page.goBack({ waitUntil: 'load' });
    assert.equal(name(v.page.url()), name(order[9]), 'back goes back one picture');
    assert.equal(name(await env.pressKey(v.page, 'Escape')), 'page00003.html', 'Escape leads to the picture\'s index page');
    await v.page.goBack({ waitUntil: 'load' });
    assert.equal(name(v.page.url()), name(order[9]));
    await v.page.goto(order[0], { waitUntil: 'load' });
    assert.equal(await v.page.$('a[rel="prev"]'), null);
    assert.deepEqual(await env.brokenReferences(v.page), []);
    assert.equal(await env.pressKey(v.page, 'ArrowLeft', { moves: false }), order[0]);
    assert.deepEqual(env.foreignRequests(v, g.dir), []);
    await v.close();
  },
  'the next picture is fetched ahead': async (env) => {
    const g = modernGallery(env);
    const v = await env.visit(env.browser, g.file('p0002_tn.html'));
    const next = await v.page.$eval('a[rel="next"]', (a) => new URL(a.dataset.picture, location.href).href);
    assert.ok(await env.waitForRequest(v, (u) => u === next), `${next} among ${v.requests().map((r) => r.url)}`);
    await v.close();
  },
  'a swipe on a touch screen moves between pictures': async (env) => {
    const g = modernGallery(env);
    const v = await env.visit(env.browser, g.file('p0002_tn.html'), { viewport: 'phone' });
    const next = await v.page.$eval('a[rel="next"]', (a) => a.href);
    assert.equal(await env.swipe(v.page, 'left'), next);
    assert.equal(name(await env.swipe(v.page, 'right')), 'p0002_tn.html');
    await v.close();
  },
  'without JavaScript the links alone lead on': async (env) => {
    const g = modernGallery(env);
    const v = await env.visit(env.browser, null);
    await v.page.setJavaScriptEnabled(false);
    await v.page.goto(env.fileUrl(g.file('p0007_tn.html')), { waitUntil: 'load' });
    const next = await v.page.$eval('a[rel="next"]', (a) => a.href);
    assert.equal(await env.follow(v.page, 'a[rel="next"]'), next);
    assert.equal(name(await env.follow(v.page, 'a[rel="prev"]')), 'p0007_tn.html');
    await v.close();
  },
};
