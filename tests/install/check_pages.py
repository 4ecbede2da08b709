#!/usr/bin/env python3
"""Loads gallery pages in headless Chromium and checks how they lay out.

usage: check_pages.py [--screenshots DIR] PAGE.html...

Each page is shown in a frame 1280 and 375 pixels wide. A page passes when
every picture on it loaded and it is no wider than its frame; a link page
(a file ending in "_tn.html") also when its pictures lie wholly inside the
frame, so that a reader sees the whole picture without scrolling. Every
link and picture source of a page must name a file beside it. Prints
one line per page and width, and exits non-zero on any failure (77 when no
Chromium is installed, which ctest reports as skipped).
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import html
import urllib.parse

WIDTHS = ((1280, 800), (375, 700))

PROBE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0">
<script>
const pages = %(pages)s;
const results = [];
let pending = pages.length;
// A picture may still be on its way when the frame's load event comes (a
// busy machine, decoding="async"): each one the page shows is waited for, a
// little while at most, before the frame is measured. A lazy picture out of
// the frame's sight is not asked for at all, so it is not waited for.
function inSight(img, win) {
  const r = img.getBoundingClientRect();
  return r.bottom > 0 && r.top < win.innerHeight && r.right > 0 && r.left < win.innerWidth;
}
function settled(img) {
  if (img.complete && img.naturalWidth > 0) return null;
  return Promise.race([img.decode().catch(() => {}), new Promise(done => setTimeout(done, 5000))]);
}
async function check(frame) {
  try {
    const win = frame.contentDocument.defaultView;
    const shown = [...frame.contentDocument.images].filter(i => i.loading !== 'lazy' || inSight(i, win));
    await Promise.all(shown.map(settled));
    measure(frame);
  } catch (e) {
    results.push({page: frame.dataset.page, error: String(e)});
  }
  if (--pending === 0) document.body.setAttribute('data-results', JSON.stringify(results));
}
function measure(frame) {
  const doc = frame.contentDocument, win = doc.defaultView;
  const images = [...doc.images];
  const bad = images.filter(i => (i.loading !== 'lazy' || inSight(i, win)) && !(i.complete && i.naturalWidth > 0))
                    .map(i => i.getAttribute('src'));
  const outside = images.filter(i => {
    const r = i.getBoundingClientRect();
    return r.left < -0.5 || r.top < -0.5 || r.right > win.innerWidth + 0.5 || r.bottom > win.innerHeight + 0.5;
  }).map(i => i.getAttribute('src'));
  const tiny = images.filter(i => { const r = i.getBoundingClientRect(); return r.width < 2 || r.height < 2; })
                     .map(i => i.getAttribute('src'));
  results.push({page: frame.dataset.page, width: win.innerWidth, scrollWidth: doc.documentElement.scrollWidth,
                images: images.length, notLoaded: bad, outside: outside, tiny: tiny});
}
for (const [name, url] of pages) {
  const frame = document.createElement('iframe');
  frame.dataset.page = name;
  frame.style.cssText = 'display:block;border:0;width:%(width)dpx;height:%(height)dpx';
  frame.addEventListener('load', () => check(frame));
  frame.src = url;
  document.body.appendChild(frame);
}
</script></body></html>
"""


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run(browser, pages, width, height, work):
    listed = json.dumps([[str(p), p.resolve().as_uri()] for p in pages]).replace("</", "<\\/")
    probe = work / ("probe-%d.html" % width)
    probe.write_text(PROBE % {"pages": listed, "width": width, "height": height}, encoding="utf-8")
    args = [browser, "--headless", "--disable-gpu", "--allow-file-access-from-files",
            "--user-data-dir=" + str(work / "profile"), "--window-size=1400,900",
            "--virtual-time-budget=10000", "--dump-dom", probe.as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    out = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    found = re.search(r'data-results="([^"]*)"', out)
    if not found:
        raise SystemExit("Chromium gave no results for the %d px frames" % width)
    return json.loads(html.unescape(found.group(1)))


def broken_links(page):
    """The links of a page (HREF and SRC values) that name no file beside it."""
    text = page.read_text(encoding="utf-8", errors="replace")
    missing = []
    for target in re.findall(r'(?:href|src)\s*=\s*"([^"#?:]+)"', text, flags=re.IGNORECASE):
        if not (page.parent / urllib.parse.unquote(target)).is_file():
            missing.append(target)
    return missing


def screenshot(browser, page, width, height, target, work):
    args = [browser, "--headless", "--disable-gpu", "--hide-scrollbars",
            "--user-data-dir=" + str(work / "profile"), "--window-size=%d,%d" % (width, height),
            "--screenshot=" + str(target), page.resolve().as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    subprocess.run(args, capture_output=True, timeout=120)


def main(argv):
    shots = None
    if len(argv) > 2 and argv[1] == "--screenshots":
        shots = pathlib.Path(argv[2])
        argv = argv[2:]
    pages = [pathlib.Path(a) for a in argv[1:]]
    if not pages:
        print(__doc__)
        return 2
    browser = chromium()
    if browser is None:
        print("no Chromium installed: pages not checked")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vellumar-pages-") as tmp:
        work = pathlib.Path(tmp)
        for width, height in WIDTHS:
            for r in run(browser, pages, width, height, work):
                if "error" in r:
                    print("%4d px  %-60s FAIL cannot be looked at: %s" % (width, r["page"], r["error"]))
                    failures += 1
                    continue
                link_page = r["page"].endswith("_tn.html")
                problems = []
                if r["notLoaded"]:
                    problems.append("pictures not loaded: %s" % r["notLoaded"])
                if r["scrollWidth"] > r["width"]:
                    problems.append("%d px wide in a %d px window" % (r["scrollWidth"], r["width"]))
                if r["images"] == 0:
                    problems.append("no pictures")
                if r["tiny"]:
                    problems.append("pictures drawn too small to see: %s" % r["tiny"])
                missing = broken_links(pathlib.Path(r["page"]))
                if missing:
                    problems.append("links to missing files: %s" % missing)
                if link_page and r["outside"]:
                    problems.append("pictures outside the window: %s" % r["outside"])
                status = "FAIL " + "; ".join(problems) if problems else "ok"
                print("%4d px  %-60s %d pictures  %s" % (width, r["page"], r["images"], status))
                failures += bool(problems)
            if shots is not None:
                shots.mkdir(parents=True, exist_ok=True)
                for p in pages:
                    name = "%s-%s-%d.png" % (p.parent.name, p.stem, width)
                    screenshot(browser, p, width, height, shots / name, work)
    print("%d page checks failed" % failures if failures else "every page passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
