#!/usr/bin/env bash
# bad_inputs.sh BUILD_DIR
#
# Runs clipdemo32 (the 32-bit loader, loadPCX) and clipdemo16 (the real-mode loader, load_pcx;
# traildemo16 shares it) headless against bad pictures, bad settings and bad key scripts, and
# prints what each gets as a Markdown table: the exit status and the first line on standard
# error. Every run is bounded: 3 frames (VGAKIT_FRAMES), so a demo that starts ends with 120.
set -uo pipefail
build=$(realpath "${1:?usage: bad_inputs.sh BUILD_DIR}")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sprite="$source_dir/assets/sprite.pcx"
programs=("$build/programs/clipdemo32" "$build/programs/clipdemo16")
for p in "${programs[@]}"; do
    [ -x "$p" ] || { echo "bad_inputs.sh: $p is not built" >&2; exit 2; }
done
work=$(mktemp -d /tmp/vgakit-bad-XXXXXX)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT

# A stream of runs: COUNT runs of 63 pixels of colour 5 (C1h..FFh runs, no literal bytes).
runs() { for _ in $(seq "$1"); do printf '\xff\x05'; done; }
header() { head -c 128 "$sprite"; }
palette() { tail -c 768 "$sprite"; }

# make_case NAME: fills $work/case with sprite.pcx (or what stands in its place) for NAME.
make_case() {
    local d="$work/case"
    chmod -R u+rwx "$d" 2>/dev/null; rm -rf "$d"; mkdir -p "$d"
    case $1 in
    good) cp "$sprite" "$d/sprite.pcx" ;;
    missing) ;;
    empty) : >"$d/sprite.pcx" ;;
    one-byte) printf '\x0a' >"$d/sprite.pcx" ;;
    896-bytes) { header; printf '\x0c'; palette; } | head -c 896 >"$d/sprite.pcx" ;;
    897-bytes) { header; printf '\x05'; printf '\x0c'; palette; } | head -c 897 >"$d/sprite.pcx" ;;
    truncated) { header; tail -c +129 "$sprite" | head -c 2000; printf '\x0c'; palette; } >"$d/sprite.pcx" ;;
    runs-past-end) { header; runs 1100; printf '\x0c'; palette; } >"$d/sprite.pcx" ;;
    lying-header) { printf '\x0a\x05\x01\x01\0\0\0\0\x7f\x02\xdf\x01'; tail -c +13 "$sprite"; } >"$d/sprite.pcx" ;;
    100-mb) { header; head -c 100000000 /dev/zero | tr '\0' '\005'; printf '\x0c'; palette; } >"$d/sprite.pcx" ;;
    directory) mkdir "$d/sprite.pcx" ;;
    unreadable) cp "$sprite" "$d/sprite.pcx"; chmod 000 "$d/sprite.pcx" ;;
    read-only) cp "$sprite" "$d/sprite.pcx"; chmod 444 "$d/sprite.pcx" ;;
    fifo) mkfifo "$d/sprite.pcx" ;;
    *) echo "bad_inputs.sh: no case named $1" >&2; exit 2 ;;
    esac
}

# outcome PROGRAM ENV...: "exit N: first line of standard error" (of standard output when that
# is empty: the real-mode run-time error report goes to the console), or "starts and runs" for
# the stop at the frame limit. With file_limit_kb set, the files the program writes may not grow
# past that (a disk that fills up). A run that outlives 30 s is killed and says so: nothing a
# demo is given may make it wait.
file_limit_kb=""
outcome() {
    local program=$1; shift
    local status first
    (cd "$work/case" && { [ -z "$file_limit_kb" ] || { trap '' XFSZ; ulimit -f "$file_limit_kb"; }; } &&
        exec timeout -s KILL 30 env VGAKIT_DISPLAY=headless VGAKIT_FRAMES=3 "$@" "$program" \
        >"$work/out" 2>"$work/err")
    status=$?
    [ "$status" -ne 137 ] || { echo "still running after 30 s"; return; }
    first=$(grep -v '^vgakit: stopped after' "$work/err" | head -n 1)
    [ -n "$first" ] || first=$(grep -a -o 'Runtime error.*' "$work/out" | head -n 1)
    first=$(tr -d '\r' <<<"$first" | sed 's/|/\\|/g; s|/tmp/vgakit-bad-[A-Za-z0-9]*/||')
    if [ "$status" -eq 120 ]; then echo "starts and runs${first:+ ($first)}"
    else echo "exit $status: ${first:-(nothing on standard error)}"; fi
}

row() { # row LABEL CASE ENV...
    local label=$1 name=$2; shift 2
    local cells=()
    for p in "${programs[@]}"; do
        make_case "$name"
        cells+=("$(outcome "$p" "$@")")
    done
    echo "| $label | ${cells[0]} | ${cells[1]} |"
}

echo "| Input | clipdemo32 | clipdemo16, traildemo16 |"
echo "|---|---|---|"
row "the kit's sprite.pcx (for comparison)" good
row "no sprite.pcx" missing
row "empty sprite.pcx" empty
row "1-byte file" one-byte
row "896 bytes: header, marker, 767 palette bytes" 896-bytes
row "897 bytes: header, one pixel, marker, palette" 897-bytes
row "stream cut after 2000 bytes" truncated
row "runs past pixel 64000 (69300 pixels)" runs-past-end
row "header that says 640x480, 1 bit per pixel" lying-header
row "100 MB file" 100-mb
row "a directory named sprite.pcx" directory
row "unreadable file (mode 000)" unreadable
row "read-only file (mode 444)" read-only
row "heap too small (64 KiB for the heap)" good VGAKIT_DPMI_MEMORY_KB=64 VGAKIT_CONVENTIONAL_KB=64
echo "5 +nosuchkey" >"$work/keys-name"
row "key script naming no key (\`5 +nosuchkey\`)" good VGAKIT_KEYS="$work/keys-name"
echo "5 1ff" >"$work/keys-byte"
row "key script byte out of range (\`5 1ff\`)" good VGAKIT_KEYS="$work/keys-byte"
printf '5 +right\nfive -right\n' >"$work/keys-line"
row "malformed key script line (\`five -right\`)" good VGAKIT_KEYS="$work/keys-line"
row "key script that does not exist" good VGAKIT_KEYS="$work/no-such-script"
row "bad setting (\`VGAKIT_SCALE=0\`)" good VGAKIT_SCALE=0
row "GIF recording that cannot be written (\`VGAKIT_GIF=no-such-folder/run.gif\`)" good VGAKIT_GIF=no-such-folder/run.gif
row "trace file in a folder that does not exist" good VGAKIT_TRACE="$work/no/such/folder/run.trace"
row "trace size limit of 0 (\`VGAKIT_TRACE_LIMIT=0\`)" good VGAKIT_TRACE=run.trace VGAKIT_TRACE_LIMIT=0
row "a FIFO named sprite.pcx" fifo
mkfifo "$work/keys-fifo"
row "key script that is a FIFO" good VGAKIT_KEYS="$work/keys-fifo"
printf '5 +r\0ight\n' >"$work/keys-nul"
row "key script with a NUL byte (\`5 +r\\0ight\`)" good VGAKIT_KEYS="$work/keys-nul"
row "GIF recording to a full disk (\`VGAKIT_GIF=/dev/full\`)" good VGAKIT_GIF=/dev/full
row "trace to a full disk (\`VGAKIT_TRACE=/dev/full\`)" good VGAKIT_TRACE=/dev/full
row "key log to a full disk (\`VGAKIT_KEY_LOG=/dev/full\`)" good VGAKIT_KEY_LOG=/dev/full
file_limit_kb=20
row "frame capture filling the disk (files limited to 20 KiB)" good VGAKIT_CAPTURE=frames
row "trace filling the disk (files limited to 20 KiB)" good VGAKIT_TRACE=run.trace
file_limit_kb=""
row "GIF recording over the picture (\`VGAKIT_GIF=sprite.pcx\`)" good VGAKIT_GIF=sprite.pcx
row "two outputs naming one file (\`VGAKIT_GIF=out VGAKIT_TRACE=out\`)" good VGAKIT_GIF=out VGAKIT_TRACE=out
row "a DOS folder that does not exist (\`VGAKIT_DOS_FOLDER=no-such-folder\`)" good VGAKIT_DOS_FOLDER=no-such-folder
