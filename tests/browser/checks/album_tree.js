// A picture tree paged with --recursive: from the top album index a visitor
// reaches every album and every page by links alone, every cover loads, the
// breadcrumbs of the deepest page lead back to the top, and the album index
// passes axe-core, in both themes at both widths.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

// root/           2 pictures, the albums below
//   2024/         albums only
//     Norway/     1 picture and an album file (title, cover)
//       day 1/    2 pictures
//         late/   1 picture (depth 4)
//     empty/      nothing: no album
//   quiet/        a .nomedia directory: left out
//   2024/loop     a link back up: never entered
function makeTree(env, name) {
  const root = path.join(env.tmp, `tree-${name}`);
  const jpegs = (dir, prefix, count) => {
    fs.mkdirSync(dir, { recursive: true });
    execFileSync(path.join(env.tools, 'write_jpegs'), [dir, prefix, '1', String(count)]);
  };
  jpegs(root, 'top', 2);
  jpegs(path.join(root, '2024', 'Norway'), 'fjord', 1);
  fs.writeFileSync(path.join(root, '2024', 'Norway', '.vellumar-album'), 'title=Norway, July\ncover=fjord0001.jpg\n');
  jpegs(path.join(root, '2024', 'Norway', 'day 1'), 'd', 2);
  jpegs(path.join(root, '2024', 'Norway', 'day 1', 'late'), 'e', 1);
  fs.mkdirSync(path.join(root, '2024', 'empty'));
  jpegs(path.join(root, 'quiet'), 'q', 1);
  fs.writeFileSync(path.join(root, 'quiet', '.nomedia'), '');
  fs.symlinkSync('..', path.join(root, '2024', 'loop'));
  return root;
}

module.exports = {
  'a picture tree is one gallery: every album and page reachable, covers loaded, breadcrumbs to the top': async (env) => {
    for (const theme of ['modern', 'classic']) {
      const root = makeTree(env, theme);
      execFileSync(env.batchProgram, ['--no-config', '-q', '--theme', theme, '--recursive', root],
        { stdio: ['ignore', 'ignore', 'inherit'] });
      for (const viewport of ['desktop', 'phone']) {
        const v = await env.visit(env.browser, path.join(root, 'index.html'), { viewport });
        const { page } = v;
        const seen = new Set();
        const queue = [page.url()];
        while (queue.length > 0) {
          const url = queue.shift();
          if (seen.has(url)) continue;
          seen.add(url);
          if (page.url() !== url) await page.goto(url, { waitUntil: 'load' });
          assert.deepEqual(await env.brokenReferences(page), [], `${theme} ${viewport}: ${url}`);
          const unloaded = await page.$$eval('img', (is) => is.filter((i) => !i.complete || i.naturalWidth === 0).map((i) => i.src));
          assert.deepEqual(unloaded, [], `${theme} ${viewport}: pictures that did not load on ${url}`);
          const links = await page.$$eval('a[href]', (as) => as.map((a) => a.href));
          for (const l of links) if (/\/(index|page\d{5})\.html$/.test(l) && !seen.has(l)) queue.push(l);
        }
        const reached = [...seen].map((u) => path.relative(root, decodeURIComponent(new URL(u).pathname))).sort();
        assert.deepEqual(reached, [
          '2024/Norway/day 1/index.html', '2024/Norway/day 1/late/page00001.html', '2024/Norway/day 1/page00001.html',
          '2024/Norway/index.html', '2024/Norway/page00001.html', '2024/index.html', 'index.html', 'page00001.html',
        ].sort(), `${theme} ${viewport}`);

        // From the deepest page, the first breadcrumb is the top.
        await page.goto(env.fileUrl(path.join(root, '2024', 'Norway', 'day 1', 'late', 'page00001.html')));
        const crumbs = await page.$$eval('.crumbs a, p a[href$="index.html"]', (as) => as.map((a) => a.textContent));
        assert.deepEqual(crumbs.slice(0, 4), [path.basename(root), '2024', 'Norway, July', 'day 1'], `${theme} crumbs`);
        await env.follow(page, '.crumbs a, p a[href$="index.html"]');
        assert.equal(decodeURIComponent(new URL(page.url()).pathname), path.join(root, 'index.html'));
        assert.deepEqual(await env.axeViolations(page), [], `${theme} ${viewport}: the top album index`);
        await page.goto(env.fileUrl(path.join(root, '2024', 'index.html')));
        assert.deepEqual(await env.axeViolations(page), [], `${theme} ${viewport}: an album index`);
        await v.close();
      }
    }
  },
};
