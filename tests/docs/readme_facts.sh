#!/usr/bin/env bash
# readme_facts.sh SOURCE_DIR: what the README says of the ./vgakit script is what the script
# does: the Debian packages it gives for `run` are the script's window_packages, and its `run`
# line names every program of the kit (a program `./vgakit new` made is the reader's own).
set -uo pipefail
root=$(cd "$1" && pwd)
readme=$root/README.md failed=0
fail() { echo "FAIL: $*"; failed=1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort; }

# The script's lists, as it assigns them.
eval "$(sed -n '/^release_packages=(/,/)$/p; /^window_packages=(/p' "$root/vgakit")"
told=$(sed -n '/^- `run` builds/,/^- `test`/p' "$readme" | tr '\n' ' ' | sed -n 's/.*font: `\([^`]*\)`.*/\1/p')
[ -n "$told" ] || fail "the README's run item gives no package list"
[ "$(sorted <<<"$told")" = "$(sorted <<<"${window_packages[*]}")" ] ||
    fail "the README gives run the packages '$told'; the script installs '${window_packages[*]}'"

line=$(grep -o '^\./vgakit run \[[^]]*\]' "$readme")
[ -n "$line" ] || fail "the README has no ./vgakit run [...] line"
named=$(sed 's/.*\[\(.*\)\]/\1/' <<<"$line" | tr '|' ' ')
programs=$(cd "$root" && for f in */CMakeLists.txt */*/CMakeLists.txt; do
    grep -q 'made by `./vgakit new' "$f" || sed -n -E 's/^\s*(add_)?vgakit_program\(\s*([a-z0-9_]+).*/\2/p' "$f"
done | tr '\n' ' ')
[ "$(sorted <<<"$named")" = "$(sorted <<<"$programs")" ] ||
    fail "the README's run line names '$named'; the kit's programs are '$programs'"

[ "$failed" -eq 0 ] && echo "readme_facts: the run packages and the programs, as the script and the build have them"
exit "$failed"
