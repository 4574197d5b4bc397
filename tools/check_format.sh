#!/usr/bin/env bash
# Checks that every C++ source of the kit is laid out as .clang-format describes: prints the
# files clang-format would change and exits 1 if there are any. `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
changed=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || changed+=("$f")
done
for f in "${changed[@]}"; do echo "not formatted: $f"; done
echo "check_format: ${#files[@]} files, ${#changed[@]} not formatted"
[ ${#changed[@]} -eq 0 ]
