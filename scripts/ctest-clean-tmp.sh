#!/usr/bin/env bash
# Runs ctest in the build directory $1 (further arguments go to ctest) with a
# TMPDIR of its own, and fails when the tests leave any file or directory
# behind in it. Usage: scripts/ctest-clean-tmp.sh build --output-on-failure -j 6
set -euo pipefail
build=$1
shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellumar-ctest-XXXXXX")
# Qt keeps its runtime directory in TMPDIR when XDG_RUNTIME_DIR is not set;
# that one is the session's, not a test's leftover, so it gets a place of its own.
runtime=${XDG_RUNTIME_DIR:-}
if [ -z "$runtime" ]; then
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/vellumar-runtime-XXXXXX")
fi
status=0
(cd "$build" && TMPDIR="$tmp" XDG_RUNTIME_DIR="$runtime" ctest "$@") || status=$?
[ -n "${XDG_RUNTIME_DIR:-}" ] || rm -rf "$runtime"
left=$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)
if [ "$left" -ne 0 ]; then
  echo "The tests in $build left $left entries in their TMPDIR $tmp:" >&2
  find "$tmp" -mindepth 1 -maxdepth 2 | head -n 20 >&2
  rm -rf "$tmp"
  exit 1
fi
rmdir "$tmp"
exit "$status"
