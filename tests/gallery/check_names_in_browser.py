#!/usr/bin/env python3
"""Awkwardly named pictures, paged, looked at in headless Chromium.

usage: check_names_in_browser.py AWKWARD_GALLERY_TOOL

Runs the tool into a temporary directory, then loads every index page of
every gallery it made in Chromium and follows every link: each thumbnail and
each link page's picture must load, each link must lead to the file of the
picture the line is for (its thumbnail and the picture itself have the sizes
that picture was given), every picture that must be paged is on a page
exactly once, the picture with a directory at its thumbnail's name on none,
and the ordinary names have the links they always had, byte for byte. Exits
non-zero on any failure, 77 when no Chromium is installed.
"""
import html
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

PROBE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>
const targets = %(targets)s;
const results = [];
let pending = targets.length;
function publish() { document.body.setAttribute('data-results', JSON.stringify(results)); }
function done() { if (--pending === 0) publish(); }
// Whatever never loads is missing from the results, not a hang.
setTimeout(publish, 15000);
function report(doc) {
  return [...doc.querySelectorAll('img')].map(i => ({
    src: i.src, loaded: i.complete && i.naturalWidth > 0, size: [i.naturalWidth, i.naturalHeight],
    href: i.closest('a') ? i.closest('a').href : null}));
}
for (const [kind, url] of targets) {
  if (kind === 'page') {
    const frame = document.createElement('iframe');
    frame.addEventListener('load', () => {
      try { results.push({url: url, images: report(frame.contentDocument)}); }
      catch (e) { results.push({url: url, error: String(e)}); }
      done();
    });
    frame.src = url;
    document.body.appendChild(frame);
  } else {
    const img = document.createElement('img');
    const finish = () => { results.push({url: url, images: [{src: img.src, loaded: img.naturalWidth > 0,
                                                              size: [img.naturalWidth, img.naturalHeight]}]}); done(); };
    img.addEventListener('load', finish);
    img.addEventListener('error', finish);
    img.src = url;
    document.body.appendChild(img);
  }
}
</script></body></html>
"""


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def look(browser, targets, work):
    """targets: (kind, url) pairs, kind "page" or "picture"; the reports by url."""
    probe = work / "probe.html"
    probe.write_text(PROBE % {"targets": json.dumps(targets).replace("</", "<\\/")}, encoding="utf-8")
    args = [browser, "--headless", "--disable-gpu", "--allow-file-access-from-files",
            "--user-data-dir=" + str(work / "profile"), "--virtual-time-budget=20000",
            "--dump-dom", probe.as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    env = dict(os.environ, TMPDIR=str(work))
    out = subprocess.run(args, capture_output=True, text=True, timeout=180, env=env).stdout
    found = re.search(r'data-results="([^"]*)"', out)
    if not found:
        raise SystemExit("Chromium gave no results")
    return {r["url"]: r for r in json.loads(html.unescape(found.group(1)))}


def path_of(url):
    return urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(url).path)


def old_escape(text):
    """What links were made of before: "#" as "%23", then the HTML escape."""
    text = text.replace(b"#", b"%23")
    for raw, ref in ((b"&", b"&amp;"), (b"<", b"&lt;"), (b">", b"&gt;"), (b'"', b"&quot;"), (b"'", b"&#39;")):
        text = text.replace(raw, ref)
    return text


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    browser = chromium()
    if browser is None:
        print("no Chromium installed: pages not looked at")
        return 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="vellumar-names-") as tmp:
        work = pathlib.Path(tmp)
        out = work / "galleries"
        out.mkdir()
        subprocess.run([argv[1], str(out)], check=True)
        expected = json.loads((out / "expect.json").read_text())
        pictures = {}
        for e in expected:
            path = os.fsencode(str(out / e["dir"])) + b"/" + bytes.fromhex(e["name"])
            pictures[path] = e
        pages = sorted(out.glob("*/page*.html"))
        first = look(browser, [("page", p.as_uri()) for p in pages], work)

        follow = []
        for page in pages:
            report = first.get(page.as_uri())
            if report is None or "error" in report:
                failures.append("%s: not looked at: %s" % (page, report and report["error"]))
                continue
            for img in report["images"]:
                if img["href"] and img["href"] not in [t[1] for t in follow]:
                    follow.append(("page" if img["href"].endswith(".html") else "picture", img["href"]))
        second = look(browser, follow, work)

        seen = {}
        for page in pages:
            report = first.get(page.as_uri(), {})
            for img in report.get("images", []):
                thumb = path_of(img["src"])
                target = second.get(img["href"], {})
                shown = target.get("images", [])
                if len(shown) != 1:
                    failures.append("%s: the link %s shows %d pictures" % (page, img["href"], len(shown)))
                    continue
                picture = path_of(shown[0]["src"])
                e = pictures.get(picture)
                if e is None:
                    failures.append("%s: %s leads to %r, no picture of the gallery" % (page, img["href"], picture))
                    continue
                seen.setdefault(picture, []).append(page.name)
                if not img["loaded"] or img["size"] != e["thumbnail"]:
                    failures.append("%r: thumbnail %r loaded %s at %s, not %s" %
                                    (picture, thumb, img["loaded"], img["size"], e["thumbnail"]))
                if not shown[0]["loaded"] or shown[0]["size"] != e["picture"]:
                    failures.append("%r: picture loaded %s at %s, not %s" %
                                    (picture, shown[0]["loaded"], shown[0]["size"], e["picture"]))
                if e["linkPages"] != img["href"].endswith(".html"):
                    failures.append("%r: link %s" % (picture, img["href"]))
                if len(os.path.basename(thumb)) > 255:
                    failures.append("%r: thumbnail name longer than 255 bytes" % picture)
                if e["ordinary"]:
                    stem = bytes.fromhex(e["stem"])
                    prefix = e["thumbDir"].encode() + b"/" if e["thumbDir"] else b""
                    raw = page.read_bytes()
                    link = prefix + old_escape(stem) + b"_tn.html" if e["linkPages"] else old_escape(bytes.fromhex(e["name"]))
                    for value in (b'SRC="' + prefix + old_escape(stem) + b'_tn.jpg"', b'HREF="' + link + b'"'):
                        if value not in raw:
                            failures.append("%r: %r not on its page" % (picture, value))
        for path, e in pictures.items():
            count = len(seen.get(path, []))
            want = 1 if e["paged"] else 0
            if count != want:
                failures.append("%r is on %d page lines, not %d" % (path, count, want))
        print("%d pages, %d links followed, %d pictures on pages" % (len(pages), len(follow), len(seen)))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
