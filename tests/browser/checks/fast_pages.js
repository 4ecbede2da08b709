// Index pages load fast and stay still: every picture has its size, a name,
// asynchronous decoding and lazy loading after the first row, so a long page
// fetches only what is near the screen before the first scroll and nothing
// moves as the pictures arrive.
'use strict';

const assert = require('node:assert/strict');

module.exports = {
  'a long page fetches only the pictures near the screen, and nothing shifts': async (env) => {
    // 60 pictures on one page, five to a row.
    const g = env.gallery('fast', { pictures: 60, args: ['--theme', 'modern', '--set', 'RowsPerPage=100'] });
    for (const viewport of ['desktop', 'phone']) {
      const v = await env.visit(env.browser, g.file('page00001.html'), { viewport });
      const images = await v.page.$$eval('main img', (is) => is.map((i) => ({
        width: i.getAttribute('width'), height: i.getAttribute('height'), alt: i.getAttribute('alt'),
        loading: i.getAttribute('loading'), decoding: i.getAttribute('decoding') })));
      assert.equal(images.length, 60);
      images.forEach((i, n) => {
        assert.ok(Number(i.width) > 0 && Number(i.height) > 0 && i.alt, `picture ${n}: ${JSON.stringify(i)}`);
        assert.equal(i.decoding, 'async');
        assert.equal(i.loading, n < 5 ? 'eager' : 'lazy', `picture ${n}`);
      });
      assert.ok(await env.requestsSettled(v));
      v.mark();
      await env.scrollThrough(v);
      const f = await env.pageFigures(v);
      const [before, after] = f.phases;
      assert.ok(before.count < 60 && before.count >= 5, `${viewport}: ${before.count} pictures before the first scroll`);
      assert.equal(before.count + (after ? after.count : 0), 60, `${viewport}: every picture once scrolled through`);
      assert.equal(f.cls, 0, `${viewport}: layout shift`);
      await v.close();
    }
  },
};
