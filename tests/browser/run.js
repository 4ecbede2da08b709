#!/usr/bin/env node
// Runs every check of tests/browser/checks/*.js against galleries made by the
// batch program, in one Chromium.
//
// usage: node run.js --batch VELLUMAR_BATCH --tools TEST_TOOLS_DIR [--only NAME] [--keep]
//
// A check file exports { 'what it checks': async (env) => { ... } }; a check
// fails by throwing (node:assert). env holds the browser, the helpers of
// gallery_browser.js and gallery(), which makes a gallery of generated
// pictures. Prints one line per check; exits 1 when one failed, 77 when no
// Chromium or no puppeteer-core is installed (ctest: skipped).
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const gb = require('./gallery_browser');

function argument(name) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : undefined;
}

async function main() {
  const missing = gb.available();
  if (missing) { console.log(`skipped: ${missing}`); return 77; }
  const batch = argument('--batch');
  const tools = argument('--tools');
  const only = argument('--only');
  if (!batch || !tools) { console.error('usage: run.js --batch VELLUMAR_BATCH --tools TEST_TOOLS_DIR'); return 2; }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumar-browser-'));
  let count = 0;
  // A picture directory under tmp with count pictures PREFIX<n>.jpg, run
  // through the batch program with args (a theme, --set ...); add() puts more
  // pictures in and run() runs the batch program again.
  const gallery = (name, { pictures = 0, prefix = 'p', size, args = [] } = {}) => {
    const dir = path.join(tmp, `${name}-${++count}`);
    fs.mkdirSync(dir);
    let next = 1;
    const g = {
      dir,
      add(n, picPrefix = prefix) {
        execFileSync(path.join(tools, 'write_jpegs'), [dir, picPrefix, String(next), String(n)].concat(size ? [size] : []));
        next += n;
        return g;
      },
      run(extra = []) {
        execFileSync(batch, ['--no-config', '-q', ...args, ...extra, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
        return g;
      },
      file: (f) => path.join(dir, f),
    };
    if (pictures > 0) g.add(pictures).run();
    return g;
  };
  const files = fs.readdirSync(path.join(__dirname, 'checks')).filter((f) => f.endsWith('.js')).sort();
  const browser = await gb.launch();
  let failed = 0;
  try {
    const env = { ...gb, browser, gallery, tmp, tools, batchProgram: batch };
    for (const f of files) {
      const checks = require(path.join(__dirname, 'checks', f));
      for (const [what, fn] of Object.entries(checks)) {
        if (only && !what.includes(only)) continue;
        const started = Date.now();
        try {
          await fn(env);
          console.log(`ok    ${f}: ${what} (${Date.now() - started} ms)`);
        } catch (e) {
          failed += 1;
          console.log(`FAIL  ${f}: ${what}\n${String(e && e.stack ? e.stack : e).replace(/^/gm, '      ')}`);
        }
      }
    }
  } finally {
    await browser.close();
    if (!process.argv.includes('--keep')) fs.rmSync(tmp, { recursive: true, force: true });
    else console.log(`kept ${tmp}`);
  }
  return failed > 0 ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => { console.error(e); process.exit(1); });
