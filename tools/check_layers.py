#!/usr/bin/env python3
"""Checks the include rules between the kit's layers, and that no parts include each other in a
circle. Prints one line per broken rule and exits 1 if there is any.

A part is a header with its source (host/core/host.h and host/core/host.cpp): when outputs.cpp
includes host.h and host.cpp includes outputs.h, the two parts include each other, though no
file does. The parts of the kit stand in one order, each including only parts below it.

  check_layers.py [ROOT]   the sources under ROOT (default: the kit this script belongs to)

  programs and libraries  see only the platform API (and the libraries they are built on)
  platform/               the API: nothing below it; its real-mode headers no C++ library
  pc/                     the emulated PC: the API and itself, never the host; inside it,
                          stop < hw < bios < dos, dpmi < runtime < machine
  host/                   the API, the PC's top (machine, seam, observers, stop, facts) and
                          itself, never a device of the PC
  realpc/                 the API on a real PC: the API and itself
  the 32-bit side          builds for DOS too, on the kit's DOS extender: of the C++ library only
                           headers whose functions the extender's C library has (or that are
                           templates and inline code)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) > 1:
    ROOT = os.path.abspath(sys.argv[1])
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Folder (or file) -> the project prefixes its includes may name.
ALLOWED = {
    "platform": ["platform/"],
    "units16": ["platform/", "units16/", "gfx32/vgahw.h"],
    "clipdemo16": ["platform/", "units16/", "gfx32/vgahw.h", "clipdemo16/"],
    "traildemo16": ["platform/", "units16/", "gfx32/vgahw.h", "traildemo16/"],
    "gfx32": ["platform/", "gfx32/"],
    "kbd32": ["platform/", "kbd32/"],
    "clipdemo32": ["platform/", "gfx32/", "kbd32/", "clipdemo32/"],
    "examples": ["platform/", "units16/", "gfx32/", "kbd32/"],
    "tools/testpattern.cpp": ["platform/", "gfx32/"],
    "pc": ["platform/", "pc/"],
    "host": ["platform/", "pc/machine.h", "pc/host_seam.h", "pc/watch.h", "pc/stop.h",
             "pc/pc_facts.h", "host/"],
    "realpc": ["platform/", "realpc/", "gfx32/vgahw.h"],
}
# The real-mode side builds freestanding for DOS: no C++ library header at all.
FREESTANDING = ["units16", "clipdemo16", "traildemo16", "platform/types.h", "platform/memory.h",
                "platform/ports.h", "platform/cpu.h", "platform/code.h", "platform/runtime16.h"]
FREESTANDING_SYSTEM = {"stdint.h", "stddef.h"}
# The 32-bit side builds for DOS with g++ -m32 and no C++ library linked: realpc/extender/clib.cpp
# has memcpy, memmove, memset, memcmp, strlen and abs.
DOS_32 = ["gfx32", "kbd32", "clipdemo32", "tools/testpattern.cpp", "platform/dpmi.h",
          "platform/extender.h", "platform/runtime32.h", "platform/ports.h", "platform/types.h",
          "realpc/dpmi", "realpc/extender"]
DOS_32_SYSTEM = FREESTANDING_SYSTEM | {"algorithm", "cstdint", "cstddef", "cstdlib", "cstring"}
# Inside the emulated PC: a file may include files of its own level or below.
PC_LEVELS = {"pc/stop.h": 0, "pc/stop.cpp": 0, "pc/host_seam.h": 0, "pc/pc_facts.h": 0, "pc/watch.h": 0,
             "pc/watch.cpp": 0, "pc/hw/": 1, "pc/bios/": 2,
             "pc/dos/": 3, "pc/dpmi/": 3, "pc/runtime/": 4, "pc/machine.h": 5, "pc/machine.cpp": 5}
PROJECT_PREFIXES = ("platform/", "pc/", "host/", "realpc/", "gfx32/", "kbd32/", "clipdemo32/",
                    "units16/", "clipdemo16/", "traildemo16/", "examples/", "tools/", "tests/")


def rule_for(path, table):
    best = None
    for key in table:
        if path == key or path.startswith(key.rstrip("/") + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def pc_level(path):
    key = rule_for(path, PC_LEVELS)
    return PC_LEVELS[key] if key else None


def is_program_test(path):
    """A program's own test beside it (examples/NAME/test_*.cpp) is a test, as tests/ are."""
    return path.startswith("examples/") and os.path.basename(path).startswith("test_")


def sources():
    for folder in sorted(set(k.split("/")[0] for k in ALLOWED)):
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                path = os.path.relpath(os.path.join(dirpath, name), ROOT)
                if (name.endswith((".h", ".cpp")) and rule_for(path, ALLOWED)
                        and not is_program_test(path)):
                    yield path


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def part(path):
    return os.path.splitext(path)[0]


def main():
    problems = []
    files = 0
    # part -> {part it includes: where the first such include stands}
    graph = {}
    for path in sources():
        files += 1
        allowed = ALLOWED[rule_for(path, ALLOWED)]
        freestanding = rule_for(path, {k: 0 for k in FREESTANDING}) is not None
        dos_32 = rule_for(path, {k: 0 for k in DOS_32}) is not None
        edges = graph.setdefault(part(path), {})
        for number, system, name in includes(path):
            where = f"{path}:{number}: includes {name}"
            if system:
                if freestanding and name not in FREESTANDING_SYSTEM:
                    problems.append(f"{where}: the real-mode side builds with no C++ library")
                elif dos_32 and name not in DOS_32_SYSTEM:
                    problems.append(f"{where}: the 32-bit side's DOS build has no C++ library "
                                    f"for it ({', '.join(sorted(DOS_32_SYSTEM))})")
                continue
            if not name.startswith(PROJECT_PREFIXES):
                continue
            if part(name) != part(path):
                edges.setdefault(part(name), f"{path}:{number} includes {name}")
            if not any(name == a or (a.endswith("/") and name.startswith(a)) for a in allowed):
                problems.append(f"{where}: not a layer it may see ({', '.join(allowed)})")
            elif path.startswith("pc/") and name.startswith("pc/"):
                if pc_level(name) > pc_level(path):
                    problems.append(f"{where}: a lower part of the PC includes a higher one")
    problems += circles(graph)
    for p in problems:
        print(p)
    print(f"check_layers: {files} files, {len(problems)} broken rules")
    return 1 if problems else 0


def circles(graph):
    """One line for each circle the depth-first walk closes, naming the includes around it."""
    found, state = [], {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, {})):
            if state.get(nxt) == "open":
                around = trail[trail.index(nxt):] + [nxt]
                steps = [graph[a][b] for a, b in zip(around, around[1:])]
                found.append("include circle: " + ", ".join(steps))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


if __name__ == "__main__":
    sys.exit(main())
