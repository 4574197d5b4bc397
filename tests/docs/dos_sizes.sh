#!/usr/bin/env bash
# dos_sizes.sh SOURCE_DIR DOS_PROGRAM_DIR: the sizes docs/dos.md gives for the DOS programs are
# those of the programs this build made.
set -uo pipefail
doc="$1/docs/dos.md" dir=$2 failed=0 rows=0
while IFS='|' read -r _ _ name bytes _; do
    name=$(tr -d ' `' <<<"$name") bytes=$(tr -d ' ,' <<<"$bytes")
    [[ $name == *.COM ]] || continue
    rows=$((rows + 1))
    actual=$(stat -c %s "$dir/$name" 2>/dev/null) || { echo "FAIL: $name is not built"; failed=1; continue; }
    [ "$actual" = "$bytes" ] || { echo "FAIL: docs/dos.md says $name is $bytes bytes; it is $actual"; failed=1; }
done < <(grep -E '^\| [^|]+ \| `[A-Z0-9]+\.COM` \| [0-9,]+ \|' "$doc")
[ "$rows" -gt 0 ] || { echo "FAIL: no program sizes found in docs/dos.md"; exit 1; }
[ "$failed" -eq 0 ] && echo "dos_sizes: $rows programs, as documented"
exit "$failed"
