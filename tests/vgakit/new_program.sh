#!/usr/bin/env bash
# `./vgakit new` as a user meets it, in a scratch copy of the kit (the sources linked, its own
# examples/ and build/): a program of each kind is made, laid out as .clang-format says and
# within the layers' rules, passes its own test, and runs in the three places through the kit's
# commands, each ended by Escape with its banner and status 0: `./vgakit run NAME` in a window
# under Xvfb (the window shows the program's frames, the square on them), `./vgakit dosbox NAME`
# in DOSBox's window (mode 13h at the kit's window size, the frame moving, exit code 0), and the
# page that `./vgakit web` serves, at ?demo=NAME in headless Chromium (new_program_page.js).
# Usage: new_program.sh SOURCE_DIR WINDOW_TOOL
source_dir=$(cd "$1" && pwd)
tool=$2
source "$source_dir/tests/window/window_lib.sh"
server_pid=""
trap 'if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi; cleanup' EXIT
need dosbox node clang-format identify

kit=$work/kit
mkdir -p "$kit/examples" "$work/cwd"
cp "$source_dir/vgakit" "$kit/"
for entry in "$source_dir"/* "$source_dir"/.clang-format; do
    case $(basename "$entry") in build | examples | vgakit) ;; *) ln -s "$entry" "$kit/" ;; esac
done
for entry in "$source_dir"/examples/*; do ln -s "$entry" "$kit/examples/"; done
programs=(newtest16 newtest32)

# logged WHAT COMMAND...: runs it with its output in a log, shown when it fails.
logged() {
    local what=$1
    shift
    "$@" >"$work/$what.log" 2>&1 || { tail -n 30 "$work/$what.log" >&2; fail "$what failed"; }
}

(cd "$work/cwd" && "$kit/vgakit" new newtest16 real && "$kit/vgakit" new newtest32 protected) ||
    fail "./vgakit new failed"
for name in "${programs[@]}"; do
    for f in "$kit/examples/$name"/*.cpp; do
        clang-format --dry-run --Werror "$f" 2>/dev/null || fail "$f is not laid out as .clang-format says"
    done
done
logged layers python3 "$kit/tools/check_layers.py"
echo "made newtest16 (real) and newtest32 (protected), laid out and layered as the kit's: ok"

# Its own test, in the kit's debug build.
(cd "$kit" && logged configure cmake --preset debug &&
    logged build cmake --build --preset debug --target newtest16_tests newtest32_tests) || exit 1
logged own_tests ctest --test-dir "$kit/build/debug" -R '^newtest(16|32)\.' --no-tests=error
[ "$(grep -c 'Passed' "$work/own_tests.log")" -eq 2 ] || fail "the programs' own tests: $(cat "$work/own_tests.log")"
echo "each passes its own test: ok"

# Two programs whose DOS programs would have one name: the configuration stops, saying so.
mkdir "$kit/examples/newtest1z"
sed 's/newtest16/newtest1z/g' "$kit/examples/newtest16/CMakeLists.txt" >"$kit/examples/newtest1z/CMakeLists.txt"
sed 's/newtest16/newtest1z/g' "$kit/examples/newtest16/newtest16.cpp" >"$kit/examples/newtest1z/newtest1z.cpp"
sed 's/newtest16/newtest1z/g' "$kit/examples/newtest16/test_newtest16.cpp" >"$kit/examples/newtest1z/test_newtest1z.cpp"
! (cd "$kit" && cmake --preset debug >"$work/collision.log" 2>&1) || fail "two programs making NEWTEST1.COM were configured"
grep -qxF "   vgakit: the program newtest16 and the program newtest1z would both make NEWTEST1.COM (a program's first eight letters, upper case): rename one of them" "$work/collision.log" ||
    fail "the configuration did not say why: $(cat "$work/collision.log")"
rm -r "$kit/examples/newtest1z"
echo "two programs of one DOS name stop the configuration: ok"

start_x
# started_window NAME PATTERN: waits (the command builds first) for the command's window,
# whose title matches PATTERN; sets window.
started_window() {
    window=""
    for _ in $(seq 1200); do
        window=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || fail "$1 ended before its window appeared"
        sleep 0.5
    done
    [ -n "$window" ] || fail "$1: no window appeared"
}
escape_ends() { # escape_ends WHAT: Escape typed into the window ends it with status 0
    xdotool windowfocus --sync "$window" || fail "$1: cannot focus the window"
    xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
    wait_for_exit 20
    [ "$program_status" -eq 0 ] || fail "$1 ended with status $program_status after Escape"
}

for name in "${programs[@]}"; do
    banner="$name - a square bouncing over rows of colour"
    rm -rf "$work/capture"
    mkdir -p "$work/capture"
    (cd "$work/cwd" && exec env VGAKIT_CAPTURE="$work/capture" "$kit/vgakit" run "$name" \
        >"$work/program.out" 2>"$work/program.err") &
    program_pid=$!
    started_window "./vgakit run $name" '^vgakit'
    wait_for_size 960x720
    sleep 0.3
    shown=$(shown_frame "$tool" "./vgakit run $name") || exit 1
    squares=$(head -c 64000 "$(printf '%s/capture/%06d.raw' "$work" "$shown")" | tr -dc '\377' | wc -c)
    [ "$squares" -eq 256 ] || fail "./vgakit run $name: frame $shown has $squares pixels of the square"
    escape_ends "./vgakit run $name"
    grep -qxF "$banner" <(tr -d '\r' <"$work/program.out") || fail "./vgakit run $name: no banner"
    echo "./vgakit run $name: its frames in a 960x720 window, Escape ends it with its banner: ok"

    (cd "$work/cwd" && exec "$kit/vgakit" dosbox "$name" >"$work/program.out" 2>"$work/program.err") &
    program_pid=$!
    started_window "./vgakit dosbox $name" '^DOSBox'
    for _ in $(seq 100); do
        import -window "$window" "$work/a.png" 2>/dev/null
        [ "$(identify -format '%wx%h' "$work/a.png" 2>/dev/null)" = 960x720 ] && break
        sleep 0.1
    done
    sleep 0.2
    import -window "$window" "$work/b.png" || fail "import could not take the screenshot"
    [ "$(identify -format '%wx%h' "$work/b.png")" = 960x720 ] || fail "./vgakit dosbox $name: the window is not 960x720"
    ! cmp -s "$work/a.png" "$work/b.png" || fail "./vgakit dosbox $name: the frame stands still"
    escape_ends "./vgakit dosbox $name"
    [ "$(tail -n 2 "$work/program.out")" = "$banner"$'\n'"exit code 0" ] ||
        fail "./vgakit dosbox $name printed: $(cat "$work/program.out")"
    echo "./vgakit dosbox $name: mode 13h at 960x720, moving, Escape ends it with its banner and exit code 0: ok"
done

(cd "$work/cwd" && exec "$kit/vgakit" web >"$work/web.out" 2>"$work/web.err") &
server_pid=$!
address=""
for _ in $(seq 1200); do
    address=$(sed -n 's|.*(\(http://127\.0\.0\.1:[0-9]*/\)).*|\1|p' "$work/web.out" | head -n 1)
    [ -n "$address" ] && break
    kill -0 "$server_pid" 2>/dev/null || { tail -n 30 "$work/web.out" "$work/web.err" >&2; fail "./vgakit web ended"; }
    sleep 0.5
done
[ -n "$address" ] || fail "./vgakit web gave no address"
node "$source_dir/tests/vgakit/new_program_page.js" "$address" "${programs[@]}" || fail "the page"
echo "./vgakit web: each runs on the page at ?demo=NAME, Escape ends it: ok"
