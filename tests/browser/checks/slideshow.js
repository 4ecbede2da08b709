// The modern theme's slideshow: the button opens the index page's link pages
// one after another (full screen where the browser can), space pauses and
// plays, it goes on to the next index page, Escape ends it, and nothing is
// fetched from anywhere but the gallery's own files.
'use strict';

const assert = require('node:assert/strict');


module.exports = {
  'the slideshow plays, pauses on space, goes on to the next page and ends on Escape': async (env) => {
    // Page 1 holds 5 pictures, page 2 the other 2.
    const g = env.gallery('slides', { pictures: 7, args: ['--theme', 'modern', '--set', 'RowsPerPage=1'] });
    for (const viewport of ['desktop', 'phone']) {
      const v = await env.visit(env.browser, g.file('page00001.html'), { viewport });
      const { page } = v;
      const frameName = () => page.$eval('.show iframe', (f) => (f.getAttribute('src') || '').split('/').pop());
      await page.$eval('button.slideshow', (b) => { b.dataset.seconds = '0.15'; });
      if (viewport === 'phone') await (await page.$('button.slideshow')).tap(); else await page.click('button.slideshow');
      assert.equal(await frameName(), 'p0001_tn.html#slide');
      assert.equal(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.className), 'show');
      await page.waitForFunction(() => document.querySelector('.show iframe').getAttribute('src').endsWith('/p0002_tn.html#slide'), { timeout: 3000 });
      await page.keyboard.press(' ');
      const paused = await frameName();
      await new Promise((resolve) => setTimeout(resolve, 450));
      assert.equal(await frameName(), paused, 'space pauses');
      assert.equal(await page.$eval('[data-do="play"]', (b) => b.textContent), 'Play');
      await page.keyboard.press(' ');
      // Past the page's last picture the show goes on on the next page.
      await page.waitForFunction(() => location.pathname.endsWith('page00002.html'), { timeout: 5000 });
      await page.waitForFunction(() => { const f = document.querySelector('.show iframe'); return f && !document.querySelector('.show').hidden && f.getAttribute('src').endsWith('/p0006_tn.html#slide'); }, { timeout: 3000 });
      await page.keyboard.press('Escape');
      assert.equal(await page.$eval('.show', (s) => s.hidden), true);
      assert.equal(await page.evaluate(() => document.activeElement.className), 'slideshow');
      assert.deepEqual(env.foreignRequests(v, g.dir), [], viewport);
      assert.ok(v.requests().some((r) => r.url.endsWith('/p0002.jpg')), 'the pictures themselves were shown');
      await v.close();
    }
  },
};
