#!/usr/bin/env bash
# Refuses an include that reaches up the floor plan (docs/architecture.md): each module may
# include itself and the modules its row names, nothing else of this tree.
# Usage: tools/check_includes.sh [root]   (exit 1 and one line per offending include)
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# module      modules it may include (a new module is one more line)
table="
card
ui
preview
printing      card ui
help
advanced      card ui preview session
editor        card ui preview printing help advanced rehearsal drives check session backup
app           card ui preview printing help advanced editor rehearsal drives check cli session backup
rehearsal     card
drives        card
backup        card drives
check         card preview
session       card preview check rehearsal drives
cli           card ui preview printing help rehearsal drives check backup
"

status=0
while read -r module allowed; do
  [ -n "$module" ] && [ -d "$root/$module" ] || continue
  # First path component of each quoted include: "editor/frmMain.h" -> editor.
  while IFS=: read -r file line target; do
    top=${target%%/*}
    [ "$top" != "$target" ] && [ -d "$root/$top" ] || continue
    [ "$top" = "$module" ] && continue
    case " $allowed " in *" $top "*) continue ;; esac
    echo "${file#"$root"/}:$line: $module/ may not include $target (allowed: ${allowed:-Qt and the standard library only})"
    status=1
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' \
             "$root/$module" | sed -E 's/#[[:space:]]*include[[:space:]]*"([^"]+)"/\1/; s/:[[:space:]]*/:/2')
done <<<"$table"

if [ "$status" = 0 ]; then
  echo "includes follow the floor plan"
fi
exit $status
