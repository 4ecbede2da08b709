#!/usr/bin/env bash
# Writes the settings sections of README.md and docs/vellumar-batch.1 again
# from the settings schema, as the built vellumar-batch prints them. Run it
# after adding or changing a setting (the tests compare both sections with the
# schema). Usage: scripts/update-settings-docs.sh [BUILD-DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
batch=${1:-$root/build}/vellumar-batch
[ -x "$batch" ] || { echo "update-settings-docs: build $batch first" >&2; exit 1; }
replace() {  # file begin-marker end-marker generated-text-file
    python3 - "$@" <<'PY'
import sys
path, begin, end, generated = sys.argv[1:]
text = open(path, encoding="utf-8").read()
a = text.index(begin) + len(begin)
b = text.index(end, a)
new = open(generated, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(text[:a] + "\n" + new + text[b:])
PY
}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
"$batch" --settings-doc readme >"$tmp"
replace "$root/README.md" "<!-- settings table: scripts/update-settings-docs.sh writes it -->" "<!-- end of the settings table -->" "$tmp"
"$batch" --settings-doc man >"$tmp"
replace "$root/docs/vellumar-batch.1" '.\" settings: scripts/update-settings-docs.sh writes them' '.\" end of the settings' "$tmp"
