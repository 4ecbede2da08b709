// A site made with --site: in both themes, from every album's first page a
// visitor reaches every index page and link page by links alone, every href
// and src names a file of the site, every picture loads (the TIFF's too, as
// its web-size copy), and the library's files keep their bytes and times.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

// Every file under dir with its bytes and modification time.
function checksums(dir) {
  const out = {};
  for (const name of fs.readdirSync(dir, { recursive: true })) {
    const file = path.join(dir, name);
    const st = fs.statSync(file);
    out[name] = st.isFile() ? `${fs.readFileSync(file).toString('base64')} ${st.mtimeMs}` : 'dir';
  }
  return out;
}

module.exports = {
  'a site: every page and link page reachable, every address a file of the site, the library untouched': async (env) => {
    const lib = path.join(env.tmp, 'site-library');
    for (const album of ['2024/trip', '2023/trip']) {
      const dir = path.join(lib, album);
      fs.mkdirSync(dir, { recursive: true });
      execFileSync(path.join(env.tools, 'write_jpegs'), [dir, 'p', '1', '7']);
    }
    execFileSync('convert', [path.join(lib, '2024/trip/p0001.jpg'), path.join(lib, '2024/trip/scan.tif')]);
    fs.writeFileSync(path.join(lib, '2024/trip/notes.txt'), 'not a picture\n');
    const before = checksums(lib);
    for (const theme of ['modern', 'classic']) {
      const site = path.join(env.tmp, `site-${theme}`);
      let status = 0;
      try {
        execFileSync(env.batchProgram, ['--no-config', '-q', '--theme', theme, '--set', 'LinkToHTML=on', '--set', 'RowsPerPage=1',
          '--originals', 'copy', '--site', site, path.join(lib, '2024/trip'), path.join(lib, '2023/trip')],
        { stdio: ['ignore', 'ignore', 'ignore'] });
      } catch (e) { status = e.status; }
      assert.equal(status, 1, `${theme}: notes.txt is left out, so the run ends with 1`);
      for (const album of ['trip', 'trip-2']) {
        const first = path.join(site, album, 'page00001.html');
        const v = await env.visit(env.browser, first, { viewport: 'desktop' });
        const { page } = v;
        const seen = new Set();
        const queue = [page.url()];
        while (queue.length > 0) {
          const url = queue.shift();
          if (seen.has(url)) continue;
          seen.add(url);
          if (page.url() !== url) await page.goto(url, { waitUntil: 'load' });
          assert.deepEqual(await env.brokenReferences(page), [], `${theme}: ${url}`);
          const unloaded = await page.$$eval('img', (is) => is.filter((i) => !i.complete || i.naturalWidth === 0).map((i) => i.src));
          assert.deepEqual(unloaded, [], `${theme}: pictures that did not load on ${url}`);
          const links = await page.$$eval('a[href]', (as) => as.map((a) => a.href));
          for (const l of links) if (l.endsWith('.html') && !seen.has(l)) queue.push(l);
        }
        const reached = [...seen].map((u) => path.basename(decodeURIComponent(new URL(u).pathname)));
        const pictures = album === 'trip' ? 8 : 7;
        assert.equal(reached.filter((n) => n.endsWith('_tn.html')).length, pictures, `${theme} ${album}: link pages reached`);
        assert.ok(reached.includes('scan_tn.html') || album !== 'trip', `${theme}: the TIFF's link page`);
        await v.close();
      }
    }
    assert.deepEqual(checksums(lib), before, 'the library changed');
  },
};
