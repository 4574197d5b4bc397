#!/usr/bin/env bash
# Runs the demos of two builds headless with the same key scripts and pictures, and compares
# every captured frame, the standard output and error, and the exit status, byte for byte:
#   tools/same_runs.sh OLD_BUILD_DIR NEW_BUILD_DIR
# Made to show that a change to the PC or the host leaves what the programs do as it was.
set -uo pipefail
old="$(cd "$1" && pwd)" new="$(cd "$2" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

scripts=(
  "5 +right\n40 -right\n41 +down\n80 -down\n90 +esc\n91 -esc"
  "3 +left\n200 -left\n201 +up\n300 -up\n301 +i\n302 +j\n303 +k\n304 +l\n420 -i\n421 -j\n422 -k\n423 -l\n430 +esc\n431 -esc"
  "2 +down\n260 -down\n261 +right\n500 -right\n520 +esc\n521 -esc"
  "10 +a\n11 -a\n12 e0\n13 48\n14 e0\n15 c8\n30 +esc\n31 -esc"
)
pictures=(sprite empty missing readonly)

find_exe() { find "$1" -type f -name "$2" -perm -u+x | grep -v CMakeFiles | head -n 1; }

run_one() { # run_one BUILD PROGRAM SCRIPT PICTURE OUT
    local dir="$5"; mkdir -p "$dir/frames"
    case "$4" in
        sprite) cp "$root/assets/sprite.pcx" "$dir/" ;;
        empty) : >"$dir/sprite.pcx" ;;
        readonly) cp "$root/assets/sprite.pcx" "$dir/"; chmod 444 "$dir/sprite.pcx" ;;
        missing) ;;
    esac
    printf "$3\n" >"$dir/keys"
    (cd "$dir" && VGAKIT_DISPLAY=headless VGAKIT_KEYS=keys VGAKIT_CAPTURE=frames VGAKIT_FRAMES=700 \
        "$(find_exe "$1" "$2")" >out 2>err; echo $? >status)
}

differences=0 runs=0
for program in clipdemo32 clipdemo16 traildemo16; do
    for s in "${!scripts[@]}"; do
        for picture in "${pictures[@]}"; do
            [ "$picture" != sprite ] && [ "$s" -gt 0 ] && continue
            case_dir="$work/$program-$s-$picture"
            run_one "$old" "$program" "${scripts[$s]}" "$picture" "$case_dir/old"
            run_one "$new" "$program" "${scripts[$s]}" "$picture" "$case_dir/new"
            runs=$((runs + 1))
            frames=$(ls "$case_dir/old/frames" | wc -l)
            if diff -r "$case_dir/old" "$case_dir/new" >/dev/null; then
                echo "same: $program script $s picture $picture ($frames frames, exit $(cat "$case_dir/old/status"))"
            else
                echo "DIFFERENT: $program script $s picture $picture"
                diff -rq "$case_dir/old" "$case_dir/new" | head -n 5
                differences=$((differences + 1))
            fi
        done
    done
done
echo "$runs runs compared, $differences different"
[ "$differences" -eq 0 ]
