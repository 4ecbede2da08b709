// The pages of both themes pass axe-core at the serious and critical levels
// (names of links and controls, contrast, language...), in the light and the
// dark colour scheme; the focus is visible on every link a Tab reaches.
'use strict';

const assert = require('node:assert/strict');

module.exports = {
  'index and link pages of both themes pass axe-core, light and dark, with a visible focus': async (env) => {
    for (const theme of ['modern', 'classic']) {
      const g = env.gallery(`a11y-${theme}`, {
        pictures: 12, args: ['--theme', theme, '--set', 'LinkToHTML=on', '--set', 'RowsPerPage=1'] });
      for (const file of ['page00002.html', 'p0007_tn.html']) {
        for (const dark of [false, true]) {
          const v = await env.visit(env.browser, g.file(file), { dark });
          assert.deepEqual(await env.axeViolations(v.page), [], `${theme} ${file} ${dark ? 'dark' : 'light'}`);
          if (!dark) {
            // Tab through the first links: each shows where the focus is.
            for (let i = 0; i < 4; ++i) {
              await v.page.keyboard.press('Tab');
              const focus = await v.page.evaluate(() => {
                const e = document.activeElement;
                const st = getComputedStyle(e);
                return { tag: e.localName, outline: st.outlineStyle, width: parseFloat(st.outlineWidth) };
              });
              if (focus.tag === 'body') break;
              assert.ok(focus.outline !== 'none' && focus.width > 0, `${theme} ${file}: ${JSON.stringify(focus)}`);
            }
          }
          await v.close();
        }
      }
    }
  },
};
