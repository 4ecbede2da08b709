#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the tree, the menu entry, the programs run from the prefix with HOME and
# XDG_CONFIG_HOME in a temporary directory (their settings land there and
# nothing in the prefix changes), the two themes' pages in headless Chromium,
# and, when lintian is installed, the Debian package.
#
# usage: test_install.sh BUILD_DIR TOOLS_DIR
set -euo pipefail
shopt -s nullglob
build=$1
tools=$2
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellumar-install-XXXXXX")
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The tree.
expected=(
  bin/vellumar
  share/applications/vellumar.desktop
  share/icons/hicolor/scalable/apps/vellumar.svg
  share/doc/vellumar/README.md
  share/doc/vellumar/copyright
  share/doc/vellumar/changelog.gz
)
for theme in classic modern; do
  for file in header.html footer.html link-header.html link-footer.html templates.txt; do
    expected+=("share/vellumar/themes/$theme/$file")
  done
done
batch=""
if [ -e "$build/vellumar-batch" ]; then
  batch=$prefix/bin/vellumar-batch
  expected+=(bin/vellumar-batch)
fi
for page in vellumar.1 vellumar-batch.1; do
  [ -e "$here/../../docs/$page" ] && expected+=("share/man/man1/$page.gz")
done
for path in "${expected[@]}"; do
  [ -f "$prefix/$path" ] || fail "not installed: $path"
done
for program in vellumar ${batch:+vellumar-batch}; do
  [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done
# Nothing installed names the prefix: the tree works wherever it is moved.
if grep -rlF "$prefix" "$prefix" >/dev/null; then
  fail "installed files name the prefix: $(grep -rlF "$prefix" "$prefix" | tr '\n' ' ')"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/vellumar.desktop" || fail "desktop entry not valid"
else
  echo "desktop-file-validate not installed: menu entry not checked"
fi

# The installed programs, from a read-only prefix, with a home of their own.
chmod -R a-w "$prefix"
home=$tmp/home
mkdir "$home"
touch "$tmp/before"
pages=()
for theme in classic modern; do
  gallery=$tmp/$theme
  mkdir "$gallery"
  subdir=()
  [ "$theme" = modern ] && subdir=(thumbs)
  "$tools/themed_gallery" "$prefix/share/vellumar/themes/$theme" "$gallery" "$tmp/$theme.cfg" "${subdir[@]}"
  env HOME="$home" XDG_CONFIG_HOME= QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/vellumar" /CFG "$tmp/$theme.cfg" /AUTO >/dev/null 2>&1 || fail "vellumar ($theme) failed"
  for page in page00001.html page00002.html; do
    [ -f "$gallery/$page" ] || fail "$theme: no $page"
  done
  pages+=("$gallery"/*.html "$gallery"/thumbs/*.html)
done
config=$home/.config/vellumar
[ -f "$config/vellumar.cfg" ] || fail "the window saved no settings in $config"
[ "$(stat -c %a "$config" 2>/dev/null)" = 700 ] || fail "$config is not mode 0700"
xdg=$tmp/xdg
env HOME="$home" XDG_CONFIG_HOME="$xdg" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/vellumar" /CFG "$tmp/modern.cfg" /AUTO >/dev/null 2>&1 || fail "vellumar (XDG_CONFIG_HOME) failed"
[ -f "$xdg/vellumar/vellumar.cfg" ] || fail "the window ignored XDG_CONFIG_HOME"
changed=$(find "$prefix" -newer "$tmp/before")
[ -z "$changed" ] || fail "the programs wrote into the prefix: $changed"

# The pages in a browser.
set +e
python3 "$here/check_pages.py" "${pages[@]}"
status=$?
set -e
case $status in
  0) ;;
  77) echo "Chromium not installed: pages not looked at" ;;
  *) fail "pages do not lay out" ;;
esac

# The Debian package.
if command -v lintian >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >/dev/null 2>&1 || fail "cpack failed"
  deb=("$tmp"/package/vellumar_*.deb)
  if [ "${#deb[@]}" -eq 1 ]; then
    dpkg-deb -c "${deb[0]}" >"$tmp/contents"
    grep -q ' ./usr/bin/vellumar$' "$tmp/contents" || fail "the package holds no /usr/bin/vellumar"
    [ -z "$batch" ] || grep -q ' ./usr/bin/vellumar-batch$' "$tmp/contents" || fail "the package holds no vellumar-batch"
    dpkg-deb -f "${deb[0]}" Depends >"$tmp/depends"
    grep -q 'libqt6widgets6' "$tmp/depends" || fail "the package's dependencies miss Qt"
    # lintian leaves its work files in TMPDIR; they go with $tmp.
    mkdir -p "$tmp/lintian"
    TMPDIR="$tmp/lintian" lintian --fail-on error "${deb[0]}" 2>&1 | grep -v 'running with root privileges' || true
    TMPDIR="$tmp/lintian" lintian --fail-on error "${deb[0]}" >/dev/null 2>&1 || fail "lintian reports errors"
  else
    fail "cpack made no vellumar_*.deb"
  fi
else
  echo "lintian or dpkg-shlibdeps not installed: package not checked"
fi

[ "$failures" -eq 0 ] && echo "installation checks passed"
exit $((failures > 0))
