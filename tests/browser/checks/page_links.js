// Index pages lead to each other: after a later run added pages, a visitor
// who opens index.html reaches every page and every picture by the page
// links alone, with no link or picture source that names a missing file.
'use strict';

const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');

const PAGE = /^page\d{5}\.html$/;

// Every index page reached from the entry page (a copy of the first) by
// following page links, and the thumbnails seen on them.
async function reach(env, g, v, viewport) {
  const { page } = v;
  await page.goto(env.fileUrl(g.file('index.html')), { waitUntil: 'load' });
  const seen = new Set();
  const thumbs = new Set();
  const queue = [page.url()];
  while (queue.length > 0) {
    const url = queue.shift();
    if (seen.has(url)) continue;
    seen.add(url);
    if (page.url() !== url) await page.goto(url, { waitUntil: 'load' });
    assert.deepEqual(await env.brokenReferences(page), [], `${url} at ${viewport}`);
    for (const src of await page.$$eval('main img, table img', (is) => is.map((i) => i.src))) thumbs.add(src);
    const links = await page.$$eval('a[href]', (as) => as.map((a) => a.href));
    for (const l of links) if (PAGE.test(path.basename(new URL(l).pathname)) && !seen.has(l)) queue.push(l);
  }
  const names = [...seen].map((u) => path.basename(new URL(u).pathname));
  return { pages: names.filter((n) => PAGE.test(n)).sort(), thumbs };
}

// From the first page on, "Next page" alone, clicked or tapped.
async function walkNext(env, g, v) {
  await v.page.goto(env.fileUrl(g.file('page00001.html')), { waitUntil: 'load' });
  const walked = [path.basename(new URL(v.page.url()).pathname)];
  while (await v.page.$('a[rel="next"]')) {
    const url = await env.follow(v.page, 'a[rel="next"]');
    walked.push(path.basename(new URL(url).pathname));
    assert.ok(walked.length < 50, 'the next links go round in a circle');
  }
  assert.equal(await v.page.$('a[rel="prev"]') !== null, walked.length > 1);
  return walked;
}

module.exports = {
  'every page and picture is reachable from index.html after a re-run added pages': async (env) => {
    for (const theme of ['modern', 'classic']) {
      // Two pictures to a row, two rows to a page: 7 pictures make 2 pages,
      // the second run's 9 more make 3 more.
      const g = env.gallery(theme, { pictures: 7, args: ['--theme', theme, '--set', 'ThumbLine=2', '--set', 'RowsPerPage=2'] });
      g.add(9, 'q').run();
      const pages = fs.readdirSync(g.dir).filter((f) => PAGE.test(f)).sort();
      assert.equal(pages.length, 5, `${theme}: ${pages}`);
      // Every link at the desktop size; "Next page" alone, tapped, on the phone.
      const desk = await env.visit(env.browser, null, { viewport: 'desktop' });
      const { pages: reached, thumbs } = await reach(env, g, desk, 'desktop');
      assert.deepEqual(reached, pages, theme);
      assert.equal(thumbs.size, 16, `${theme}: every picture's thumbnail on a page`);
      assert.deepEqual(env.foreignRequests(desk, g.dir), [], theme);
      await desk.close();
      const phone = await env.visit(env.browser, null, { viewport: 'phone' });
      assert.deepEqual(await walkNext(env, g, phone), pages, `${theme}: next links on the phone`);
      await phone.close();
    }
  },
  'the entry page never replaces a file of the user': async (env) => {
    const g = env.gallery('own-index', { args: ['--theme', 'modern'] });
    fs.writeFileSync(g.file('index.html'), '<p>mine</p>\n');
    g.add(3).run();
    assert.equal(fs.readFileSync(g.file('index.html'), 'utf8'), '<p>mine</p>\n');
    assert.ok(fs.existsSync(g.file('page00001.html')));
  },
};
