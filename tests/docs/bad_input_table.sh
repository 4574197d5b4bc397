#!/usr/bin/env bash
# bad_input_table.sh SOURCE_DIR BUILD_DIR: the table of docs/bad-input.md is what
# tools/bad_inputs.sh prints for this build's programs, row for row.
set -uo pipefail
source_dir=$1 build=$2
printed=$("$source_dir/tools/bad_inputs.sh" "$build") || { echo "FAIL: bad_inputs.sh failed"; exit 1; }
documented=$(grep '^|' "$source_dir/docs/bad-input.md")
if [ "$printed" != "$documented" ]; then
    echo "FAIL: docs/bad-input.md's table is not what tools/bad_inputs.sh prints:"
    diff <(echo "$documented") <(echo "$printed")
    exit 1
fi
echo "bad_input_table: $(wc -l <<<"$printed") lines, as documented"
