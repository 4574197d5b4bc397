#!/usr/bin/env bash
# vgakit_script.sh SOURCE_DIR
#
# The ./vgakit script run with stand-ins on the PATH that record their calls: dpkg-query (it
# reports installed only the packages named in STUB_INSTALLED), apt-get, sudo, id (root unless
# STUB_UID says otherwise), npm, and cmake, which writes the build's programs.txt and, for a
# program target, a program that says where it ran. A wrong command or argument prints the
# usage or one line with status 2 and installs nothing; each command asks apt-get for exactly
# the packages it needs that are missing.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-script-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The kit with a build/ of the test's own: a copy of the script beside links to the rest.
kit=$work/kit
mkdir -p "$kit" "$work/bin" "$work/cwd"
cp "$source_dir/vgakit" "$kit/"
for entry in "$source_dir"/*; do
    case $(basename "$entry") in build | node_modules | vgakit) ;; *) ln -s "$entry" "$kit/" ;; esac
done

calls=$work/calls
stub() { # stub NAME BODY
    printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$1" "$calls" "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
stub dpkg-query 'for p in $STUB_INSTALLED; do [ "$p" = "${@: -1}" ] && { echo -n "install ok installed"; exit 0; }; done; exit 1'
stub apt-get ''
stub sudo 'exec "$@"'
stub id '[ "$1" = -u ] && { echo "${STUB_UID:-0}"; exit 0; }; exec /usr/bin/id "$@"'
stub npm ''
stub cmake '
preset=""; build=0; targets=()
while [ $# -gt 0 ]; do
    case $1 in
    --preset) preset=$2; shift ;;
    --build) build=1 ;;
    --target) targets+=("$2"); shift ;;
    esac
    shift
done
[ -n "$preset" ] || exit 0
mkdir -p "build/$preset/programs"
printf "%s\n" clipdemo32 clipdemo16 traildemo16 testpattern stripes16 >"build/$preset/programs.txt"
if [ $build -eq 1 ]; then
    for t in "${targets[@]}"; do
        printf "#!/bin/sh\necho \"%s ran in \$PWD, DOS in \${VGAKIT_DOS_FOLDER:-it}\"\n[ -z \"\$VGAKIT_GIF\" ] || echo GIF >\"\$VGAKIT_GIF\"\nexit \${STUB_STATUS:-0}\n" "$t" >"build/$preset/programs/$t"
        chmod +x "build/$preset/programs/$t"
    done
fi'

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# vgakit ARGUMENT...: runs the script from a folder without sprite.pcx; sets status, out, err.
vgakit() {
    rm -f "$calls"
    status=0
    (cd "$work/cwd" && PATH="$work/bin:$PATH" "$kit/vgakit" "$@" >"$work/out" 2>"$work/err") ||
        status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
calls_of() { [ -f "$calls" ] && grep -E "^$1 " "$calls" || true; }
# The packages of the one `apt-get install`, sorted, one a line.
installed() { calls_of apt-get | sed -n 's/^apt-get install -y -qq //p' | tr ' ' '\n' | sort; }
sorted() { printf '%s\n' "$@" | sort; }

# help: the list of every command, on standard output; nothing else runs.
vgakit help
[ "$status" -eq 0 ] || fail "help: status $status"
for command in 'run \[PROGRAM\]' test bench 'idle \[PROGRAM\.\.\.\]' soak 'fuzz \[SECONDS\]' \
    bad-inputs 'dosbox \[PROGRAM\]' 'web \[cpu\]' 'gif PROGRAM KEYS OUT\.gif' help; do
    grep -qE "^  $command( |$)" <<<"$out" || fail "help does not list '$command'"
done
[ ! -f "$calls" ] || fail "help called $(cat "$calls")"
usage=$out

# A wrong command line: status 2, the usage or a line naming what is wrong, and no call at all
# (no package looked up or installed, nothing configured).
while IFS='|' read -r arguments message; do
    read -ra words <<<"$arguments"
    vgakit "${words[@]}"
    [ "$status" -eq 2 ] || fail "'$arguments': status $status, not 2"
    if [ "$message" = usage ]; then
        [ "$err" = "$usage" ] || fail "'$arguments' printed '$err', not the usage"
    else
        [ "$err" = "$message" ] || fail "'$arguments' printed '$err', not '$message'"
    fi
    [ ! -f "$calls" ] || fail "'$arguments' called $(tr '\n' ';' <"$calls")"
done <<'CASES'
|usage
nosuch|usage
help extra|usage
test extra|usage
run clipdemo16 extra|usage
run nosuch|vgakit: no program named nosuch (programs: bars32 clipdemo16 clipdemo32 stripes16 testpattern traildemo16)
fuzz abc|vgakit: fuzz SECONDS must be a whole number
fuzz 0|vgakit: fuzz SECONDS must be a whole number
fuzz 10 20|usage
dosbox testpattern|vgakit: dosbox runs clipdemo16, traildemo16 or clipdemo32, not testpattern
web nope|usage
gif clipdemo16 keys|usage
gif nosuch keys out.gif|vgakit: no program named nosuch (programs: bars32 clipdemo16 clipdemo32 stripes16 testpattern traildemo16)
idle clipdemo16 nosuch|vgakit: no program named nosuch (programs: bars32 clipdemo16 clipdemo32 stripes16 testpattern traildemo16)
idle ./no/such/program|vgakit: no program at ./no/such/program
idle dosbox stripes16|vgakit: idle dosbox: stripes16 has no DOS build (clipdemo16, traildemo16 and clipdemo32 have)
bench extra|usage
soak extra|usage
bad-inputs extra|usage
CASES

# run: exactly what a release program needs, and the program started where the user is, its DOS
# in assets/ (the current folder holds no sprite.pcx).
run_list=(g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libx11-dev libpng-dev libgif-dev
          fonts-dejavu-core)
vgakit run clipdemo16
[ "$status" -eq 0 ] || fail "run clipdemo16: status $status: $err"
[ "$(tail -n 1 <<<"$out")" = "clipdemo16 ran in $work/cwd, DOS in $kit/assets" ] ||
    fail "run clipdemo16 printed '$out'"
[ "$(installed)" = "$(sorted "${run_list[@]}")" ] ||
    fail "run clipdemo16 installed: $(installed | tr '\n' ' ')"
[ "$(calls_of apt-get | head -n 1)" = "apt-get update -qq" ] || fail "run: no apt-get update first"
for absent in chromium emscripten dosbox libgtest-dev clang; do
    ! installed | grep -qx "$absent" || fail "run installs $absent"
done

# Only what is missing; through sudo when not root.
STUB_INSTALLED="g++ cmake make" STUB_UID=1000 vgakit run
[ "$status" -eq 0 ] || fail "run as a user: status $status: $err"
[ "$(tail -n 1 <<<"$out")" = "clipdemo32 ran in $work/cwd, DOS in $kit/assets" ] ||
    fail "run printed '$out'"
[ "$(installed)" = "$(sorted "${run_list[@]:3}")" ] ||
    fail "run with g++, cmake, make installed: $(installed | tr '\n' ' ')"
[ "$(calls_of sudo | wc -l)" -eq 2 ] || fail "run as a user: apt-get not through sudo"

# A sprite.pcx that is no plain file is the program's to report: its DOS stays where the user is.
mkdir "$work/cwd/sprite.pcx"
STUB_INSTALLED="${run_list[*]}" vgakit run clipdemo16
[ "$(tail -n 1 <<<"$out")" = "clipdemo16 ran in $work/cwd, DOS in it" ] ||
    fail "run beside a sprite.pcx folder printed '$out'"
rmdir "$work/cwd/sprite.pcx"

# gif: the program's status is the command's; the GIF's size is told only for a run that ended
# as the program ends it (a GIF that could not be written ends the run with 122).
printf '5 +esc\n' >"$work/cwd/keys"
for program_status in 0 122; do
    STUB_INSTALLED="${run_list[*]}" STUB_STATUS=$program_status vgakit gif clipdemo16 keys out.gif
    [ "$status" -eq "$program_status" ] || fail "gif with a program ending $program_status: status $status"
    told=$(grep -c 'out.gif: 4 bytes' <<<"$err" || true)
    [ "$told" -eq $((program_status == 0)) ] || fail "gif with a program ending $program_status said: $err"
done
rm -f "$work/cwd/keys" "$work/cwd/out.gif"

# With everything installed, nothing is installed.
STUB_INSTALLED="${run_list[*]}" vgakit run clipdemo16
[ "$status" -eq 0 ] && [ -z "$(calls_of apt-get)" ] || fail "run with all installed called apt-get"

# test: everything the whole suite needs (node and npm where there is no node).
test_list=(g++ clang libclang-rt-14-dev cmake make pkg-config python3 libsdl2-dev
           libsdl2-image-dev libgtest-dev libbenchmark-dev libpng-dev xvfb xdotool imagemagick
           x11-utils clang-format dosbox emscripten chromium libgif-dev libsdl2-ttf-dev
           libx11-dev fonts-dejavu-core python3-pil g++-multilib)
command -v node >/dev/null || test_list+=(nodejs npm)
vgakit test
[ "$status" -eq 0 ] || fail "test: status $status: $err"
[ "$(installed)" = "$(sorted "${test_list[@]}")" ] || fail "test installed: $(installed | tr '\n' ' ')"
calls_of npm | grep -q '^npm ci' || fail "test: no npm ci"
calls_of cmake | grep -q -- '--workflow --preset asan' || fail "test: no asan workflow"

[ "$failures" -eq 0 ] || exit 1
echo "vgakit_script: all cases pass"
