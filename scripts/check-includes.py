#!/usr/bin/env python3
"""Every #include between the source folders follows the libraries CMake links.

Each subsystem folder is one static library (qh_<folder>, made by qh_library() in CMakeLists.txt); a
file may include headers of its own library and of the libraries it links, directly or through them.
A header of any other folder compiles only by the accident of the shared include path, and is the
sideways or upward arrow the architecture forbids. Tests link their own subsystem and the test
support, and are held to the same rule.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def cmake_libraries(text):
    """{library: set of qh_ libraries it links} and {source file: library} for explicit source lists."""
    links, files = {}, {}
    text = re.sub(r"#[^\n]*", "", text)
    for name, args in re.findall(r"\bqh_library\(\s*(\w+)([^)]*)\)", text):
        links.setdefault(name, set()).update(a[3:] for a in args.split() if a.startswith("qh_"))
    for name, args in re.findall(r"\badd_library\(\s*qh_(\w+)\s+STATIC([^)]*)\)", text):
        links.setdefault(name, set())
        for source in args.split():
            if not source.startswith("$"):
                files[source] = name
    for name, args in re.findall(r"\btarget_link_libraries\(\s*qh_(\w+)([^)]*)\)", text):
        links.setdefault(name, set()).update(a[3:] for a in args.split() if a.startswith("qh_"))
    return links, files


def closure(links, name):
    seen, todo = set(), [name]
    while todo:
        lib = todo.pop()
        if lib in seen:
            continue
        seen.add(lib)
        todo.extend(links.get(lib, ()))
    return seen


def main():
    links, files = cmake_libraries(read(os.path.join(ROOT, "CMakeLists.txt")))
    tests_text = read(os.path.join(ROOT, "tests", "CMakeLists.txt"))
    support = {a[3:] for a in re.search(r"target_link_libraries\(qh_testsupport([^)]*)\)", tests_text).group(1).split()
               if a.startswith("qh_")}
    folders = [lib for lib in links if os.path.isdir(os.path.join(ROOT, lib))]

    def library_of(relative):
        if relative in files:
            return files[relative]
        head = relative.split("/", 1)[0]
        return head if head in folders else None

    problems = []

    def check(path, allowed, what):
        for number, line in enumerate(read(path).splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            target = library_of(m.group(1))
            if target is not None and target not in allowed:
                relative = os.path.relpath(path, ROOT)
                problems.append("%s:%d includes %s, but %s does not link qh_%s" % (
                    relative, number, m.group(1), what, target))

    for folder in folders:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not name.endswith((".cpp", ".h")):
                continue
            relative = "%s/%s" % (folder, name)
            own = files.get(relative, folder)
            # The executable's entry point links the shell.
            if relative == "shell/main.cpp":
                own = "shell"
            check(os.path.join(ROOT, relative), closure(links, own), "qh_" + own)
    tests = os.path.join(ROOT, "tests")
    for sub in sorted(os.listdir(tests)):
        if sub not in folders:
            continue
        allowed = closure(links, sub)
        for lib in support:
            allowed |= closure(links, lib)
        for name in sorted(os.listdir(os.path.join(tests, sub))):
            if name.endswith((".cpp", ".h")):
                check(os.path.join(tests, sub, name), allowed, "the test of " + sub)

    for p in problems:
        print(p)
    if problems:
        print("%d include(s) across libraries that CMake does not link; link the library (and say so in "
              "docs/ARCHITECTURE.md) or move the code" % len(problems))
        return 1
    print("includes follow the libraries: %d folders checked" % len(folders))
    return 0


if __name__ == "__main__":
    sys.exit(main())
