#!/usr/bin/env node
// Measures a big gallery's index pages in the system Chromium, side by side:
// one long page of every picture and the paged album, at the desktop and the
// phone size. Prints, per case, the first paint (ms after the navigation
// began, from a local file), the pictures and bytes fetched before the first
// scroll and after scrolling to the end, and the layout shift. Figures only:
// nothing here passes or fails.
//
// usage: node measure_pages.js --batch VELLUMAR_BATCH --tools TEST_TOOLS_DIR
//            [--pictures 2000] [--per-page 50] [--keep]
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const gb = require('./gallery_browser');

function argument(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

async function measure(browser, file, viewport) {
  const v = await gb.visit(browser, file, { viewport });
  await gb.requestsSettled(v);
  v.mark();
  await gb.scrollThrough(v);
  const f = await gb.pageFigures(v);
  await v.close();
  const [before, after = { count: 0, bytes: 0 }] = f.phases;
  return { firstPaint: f.firstPaint, before, after, cls: f.cls, pageBytes: fs.statSync(file).size };
}

async function main() {
  const batch = argument('--batch');
  const tools = argument('--tools');
  const pictures = Number(argument('--pictures', '2000'));
  const perPage = Number(argument('--per-page', '50'));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumar-measure-'));
  const galleries = [];
  for (const [label, rows] of [['one long page', Math.ceil(pictures / 5)], [`pages of ${perPage}`, perPage / 5]]) {
    const dir = path.join(tmp, label.replace(/\W+/g, '-'));
    fs.mkdirSync(dir);
    execFileSync(path.join(tools, 'write_jpegs'), [dir, 'p', '1', String(pictures), '1024x768']);
    execFileSync(batch, ['--no-config', '-q', '--theme', 'modern', '--set', 'ThumbLine=5', '--set',
      `RowsPerPage=${rows}`, dir]);
    galleries.push({ label, file: path.join(dir, 'index.html') });
  }
  const browser = await gb.launch();
  const kb = (b) => `${(b / 1024).toFixed(0)} KiB`;
  console.log(`${pictures} pictures, modern theme (thumbnails ${'≤'}240x180), Chromium ${await browser.version()}`);
  console.log('| page | screen | page bytes | first paint | images before scroll | bytes before scroll | images after | bytes after | CLS |');
  console.log('|---|---|---|---|---|---|---|---|---|');
  for (const g of galleries) {
    for (const viewport of ['desktop', 'phone']) {
      // The first visit warms the file cache; the second is the one reported.
      await measure(browser, g.file, viewport);
      const m = await measure(browser, g.file, viewport);
      const size = `${gb.VIEWPORTS[viewport].width}x${gb.VIEWPORTS[viewport].height}`;
      console.log(`| ${g.label} | ${size} | ${kb(m.pageBytes)} | ${m.firstPaint === null ? '-' : m.firstPaint.toFixed(0) + ' ms'} | ` +
        `${m.before.count} | ${kb(m.before.bytes)} | ${m.after.count} | ${kb(m.after.bytes)} | ${m.cls.toFixed(3)} |`);
    }
  }
  await browser.close();
  if (process.argv.includes('--keep')) console.log(`kept ${tmp}`); else fs.rmSync(tmp, { recursive: true, force: true });
}

main().catch((e) => { console.error(e); process.exit(1); });
