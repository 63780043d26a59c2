#!/usr/bin/env python3
"""Splits a process's mappings (a copy of /proc/PID/smaps, as QV_PAGEBENCH_SMAPS keeps them)
into where the memory goes: the malloc heap, other anonymous memory, the QML engine's
JavaScript heap, the program's own code, Qt's QML engine and Quick, Qt's other libraries, fonts, the OpenGL driver, GStreamer,
PulseAudio, SQLite, shared memory with the X server, and the rest.

    smaps_split.py FILE.smaps [BEFORE.smaps]

Prints RSS and PSS per part in MB (with a second file: the first minus the second).
"""

import re
import sys

# (part, test on the mapping's path); the first that matches wins. Anonymous mappings
# (no path) are "anonymous"; "[heap]" is the main arena of malloc (the other arena and
# large allocations are anonymous mappings of their own).
PARTS = [
    ("malloc heap ([heap])", lambda p: p == "[heap]"),
    ("QML engine's JavaScript heap", lambda p: "JSGCHeap" in p),
    ("thread stacks ([stack])", lambda p: p.startswith("[stack")),
    ("fonts (files)", lambda p: re.search(r"\.(ttf|otf|ttc|pfb|woff2?)$", p, re.I) is not None),
    ("fontconfig caches", lambda p: "fontconfig" in p),
    ("OpenGL driver (Mesa, LLVM, libdrm)", lambda p: re.search(
        r"/dri/|libLLVM|libgallium|libGL|libEGL|libglapi|libdrm|libgbm|libvulkan|libelf|libsensors|libz3", p)
        is not None),
    ("Qt QML engine (Qml, QmlModels, QML plugins)", lambda p: re.search(
        r"libQt6Qml|/qml/|libQt6LabsQml", p) is not None),
    ("Qt Quick (Quick, Controls, Templates, Shapes)", lambda p: re.search(r"libQt6Quick", p) is not None),
    ("Qt Multimedia", lambda p: "libQt6Multimedia" in p or "/multimedia/" in p),
    ("Qt other libraries and plugins", lambda p: re.search(r"libQt6|/qt6/plugins/", p) is not None),
    ("GStreamer and its plugins", lambda p: re.search(r"libgst|gstreamer|libnice|libsrtp|libopus|liborc", p)
        is not None),
    ("PulseAudio client", lambda p: "pulse" in p),
    ("SQLite", lambda p: "sqlite" in p),
    ("shared memory (X server, memfd)", lambda p: p.startswith("/dev/shm") or p.startswith("/memfd:")
        or p.startswith("/SYSV") or "(deleted)" in p),
    ("ICU, glib, X and other libraries", lambda p: ".so" in p),
    ("other files and special", lambda p: True),
]


def read(path):
    """Sums RSS and PSS (kB) per part; the program's own file is recognised as the first one mapped."""
    sums = {}
    program = None
    current = None
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+(?:\s+(.*))?$")
    with open(path) as f:
        for line in f:
            m = header.match(line)
            if m:
                name = (m.group(1) or "").strip()
                if program is None and name.startswith("/"):
                    program = name
                current = part(name, program)
                sums.setdefault(current, [0, 0])
                continue
            if line.startswith("Rss:"):
                sums[current][0] += int(line.split()[1])
            elif line.startswith("Pss:"):
                sums[current][1] += int(line.split()[1])
    return sums


def part(name, program):
    if not name:
        return "anonymous (the other malloc arena, large blocks, stacks of threads)"
    if name == program:
        return "the program's own code and data"
    for label, test in PARTS:
        if test(name):
            return label
    return "other files and special"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    after = read(sys.argv[1])
    before = read(sys.argv[2]) if len(sys.argv) == 3 else {}
    rows = []
    for name in set(after) | set(before):
        a = after.get(name, [0, 0])
        b = before.get(name, [0, 0])
        rows.append((name, (a[0] - b[0]) / 1024, (a[1] - b[1]) / 1024))
    rows.sort(key=lambda r: -r[1])
    print("| part | RSS (MB) | PSS (MB) |")
    print("|---|---|---|")
    for name, rss, pss in rows:
        print(f"| {name} | {rss:.1f} | {pss:.1f} |")
    print(f"| total | {sum(r[1] for r in rows):.1f} | {sum(r[2] for r in rows):.1f} |")


if __name__ == "__main__":
    main()
