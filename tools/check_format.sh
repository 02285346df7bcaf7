#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what the committed .clang-format makes of it.
# Usage: tools/check_format.sh [root]   (lists the files; `clang-format -i FILE` mends one)
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }

status=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    status=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' 2>/dev/null || find . \( -name '*.cpp' -o -name '*.h' \) -print0)

[ "$status" = 0 ] && echo "every C++ file is formatted"
exit $status
