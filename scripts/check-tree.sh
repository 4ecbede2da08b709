#!/usr/bin/env bash
# Checks the tree's habits: every source formatted by .clang-format, every
# include going down a layer, and Qt only in ui/. Exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layers from the bottom; a folder includes its own files and those of lower layers only.
declare -A layer=([base]=0 [imaging]=1 [model]=2 [config]=3 [gallery]=3 [app]=4 [cli]=5 [ui]=5)
status=0

unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep -oE '^[^:]+\.(cpp|h)' | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted by .clang-format (run clang-format -i):"
  echo "$unformatted"
  status=1
fi

for dir in "${!layer[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$dir" ] && continue
    if [ -z "${layer[$target]+x}" ] || [ "${layer[$target]}" -ge "${layer[$dir]}" ]; then
      echo "Include runs up or across the layers: $hit"
      status=1
    fi
  done < <(grep -HnE '^\s*#\s*include "[a-z_]+/' "$dir"/*.cpp "$dir"/*.h 2>/dev/null || true)
done

qt=$(git grep -lE '^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]+/)' -- '*.cpp' '*.h' ':!ui/' ':!tests/ui/' || true)
if [ -n "$qt" ]; then
  echo "Qt headers outside ui/:"
  echo "$qt"
  status=1
fi
exit $status
