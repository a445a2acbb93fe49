#!/usr/bin/env python3
"""Fails when an include or a CMake link of the program points up its layers.

The program's layers, top to bottom:

    app/                    entry point, options, the address dialogue
    controller/             the position controller
    tracking/  robot/       the tracking link and the radio library (side by side)
    shell/                  the platform services: console, keys, clock, shutdown

A file may include headers of its own folder and of the layers below; a target may
link targets of its own folder and of the layers below. The program's folders never
include or link the simulator, the tests or the benchmarks; those sit beside the
program and may use any of its layers.

    tools/check-layers.py [SOURCE_DIR]      exit 0 when all is well, 1 with the list
"""
import os
import re
import sys

LAYERS = {"app": 3, "controller": 2, "tracking": 1, "robot": 1, "shell": 0}
# Folders outside the program's layers that it must not reach into.
OUTSIDE = ("sim", "tests", "bench", "tools", "docs")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
DEFINE_TARGET = re.compile(r"\badd_(?:library|executable)\(\s*([A-Za-z0-9_.+-]+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*([A-Za-z0-9_.+-]+)([^)]*)\)", re.DOTALL)


def top_folder(root, path):
    return os.path.relpath(path, root).split(os.sep)[0]


def walk(root, folders, predicate):
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if predicate(name):
                    yield os.path.join(dirpath, name)


def header_index(root):
    """Header file name -> the top folders that hold a header of that name."""
    index = {}
    for path in walk(root, list(LAYERS) + list(OUTSIDE), lambda n: n.endswith((".h", ".hpp"))):
        index.setdefault(os.path.basename(path), set()).add(top_folder(root, path))
    return index


def resolve(root, includer, name, index):
    """The top folders an include may mean: a relative path as written, else the
    includer's own folder first, as the compiler's search would find it."""
    relative = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if os.path.exists(relative):
        return {top_folder(root, relative)}
    own = top_folder(root, includer)
    candidates = index.get(os.path.basename(name), set())
    if own in candidates:
        return {own}
    return candidates


def allowed(source, target):
    if source == target:
        return True
    if source in LAYERS:
        return target in LAYERS and LAYERS[target] < LAYERS[source]
    return True  # the simulator, tests and benchmarks may use any layer


def include_problems(root):
    index = header_index(root)
    for path in walk(root, list(LAYERS), lambda n: n.endswith(SOURCE_SUFFIXES)):
        source = top_folder(root, path)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            targets = resolve(root, path, match.group(1), index)
            # A name found in several folders is fine if one of them is allowed.
            if targets and not any(allowed(source, t) for t in targets):
                line = text.count("\n", 0, match.start()) + 1
                yield "%s:%d: includes %s from %s/, a layer above or outside %s/" % (
                    os.path.relpath(path, root), line, match.group(1), "/, ".join(sorted(targets)), source)


def link_problems(root):
    lists = list(walk(root, list(LAYERS) + list(OUTSIDE), lambda n: n == "CMakeLists.txt"))
    owner = {}
    texts = {}
    for path in lists:
        with open(path, encoding="utf-8") as f:
            texts[path] = re.sub(r"#[^\n]*", "", f.read())
        for match in DEFINE_TARGET.finditer(texts[path]):
            owner[match.group(1)] = top_folder(root, path)
    for path in lists:
        source = top_folder(root, path)
        for match in LINK.finditer(texts[path]):
            for name in match.group(2).split():
                target = owner.get(name)
                if target is not None and not allowed(source, target):
                    yield "%s: %s links %s from %s/, a layer above or outside %s/" % (
                        os.path.relpath(path, root), match.group(1), name, target, source)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = list(include_problems(root)) + list(link_problems(root))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) or link(s) point up the layers (app, controller, tracking and robot, shell)"
              % len(problems))
        return 1
    print("Layers: every include and link points down (app, controller, tracking and robot, shell)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
