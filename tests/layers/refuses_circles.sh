#!/usr/bin/env bash
# refuses_circles.sh CHECK_LAYERS: the include check run on small trees of its own. Parts that
# include each other in a circle (a header with its source being one part), however long the
# circle and whichever rooms it crosses, are refused with status 1 and a line naming every
# include around it; the same parts in one order pass.
set -euo pipefail
check=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# tree NAME FILE=INCLUDE,INCLUDE... : a tree of empty sources, each including those named.
tree() {
    local root=$work/$1 spec file list name
    shift
    for spec in "$@"; do
        file=${spec%%=*}
        list=${spec#*=}
        mkdir -p "$root/$(dirname "$file")"
        : >"$root/$file"
        IFS=, read -ra names <<<"$list"
        for name in "${names[@]}"; do echo "#include \"$name\"" >>"$root/$file"; done
    done
}

# expect NAME STATUS LINE: the check on tree NAME ends with STATUS, and prints LINE when given.
expect() {
    local status=0 out
    out=$(python3 "$check" "$work/$1") || status=$?
    [ "$status" -eq "$2" ] || fail "$1: status $status, not $2: $out"
    [ -z "${3:-}" ] || grep -qxF "$3" <<<"$out" || fail "$1: no line '$3' in: $out"
    echo "$1: status $status: ok"
}

# The host's core and its outputs, each including the other's header.
tree two_parts \
    host/core/host.h=host/core/outputs.h host/core/host.cpp=host/core/host.h,host/core/outputs.h \
    host/core/outputs.h= host/core/outputs.cpp=host/core/outputs.h,host/core/host.h
expect two_parts 1 "include circle: host/core/host.cpp:2 includes host/core/outputs.h, host/core/outputs.cpp:2 includes host/core/host.h"

# Through another room: the outputs start the trace, whose failure calls the core.
tree three_parts \
    host/core/host.cpp=host/core/outputs.h host/core/outputs.h= \
    host/core/outputs.cpp=host/observers/trace.h host/observers/trace.h= \
    host/observers/trace.cpp=host/core/host.h host/core/host.h=
expect three_parts 1 "include circle: host/core/host.cpp:1 includes host/core/outputs.h, host/core/outputs.cpp:1 includes host/observers/trace.h, host/observers/trace.cpp:1 includes host/core/host.h"

# Two headers including each other, in the emulated PC.
tree headers pc/hw/a.h=pc/hw/b.h pc/hw/b.h=pc/hw/a.h
expect headers 1 "include circle: pc/hw/a.h:1 includes pc/hw/b.h, pc/hw/b.h:1 includes pc/hw/a.h"

# The same parts in one order: the core includes the outputs and the trace, neither includes the
# core (the core hands them the function that ends the run).
tree one_order \
    host/core/host_error.h= host/core/host.h= host/core/host.cpp=host/core/host.h,host/core/outputs.h \
    host/core/outputs.h=host/core/host_error.h \
    host/core/outputs.cpp=host/core/outputs.h,host/observers/trace.h \
    host/observers/trace.h=host/core/host_error.h host/observers/trace.cpp=host/observers/trace.h
expect one_order 0

[ "$failures" -eq 0 ] || exit 1
echo "refuses_circles: all cases pass"
