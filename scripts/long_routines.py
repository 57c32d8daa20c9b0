#!/usr/bin/env python3
"""long_routines.py: lists the routines (function bodies) longer than a limit.

A crude scan: comments, strings and character literals are blanked, then every top-level
brace block whose opening is preceded by a ')' (optionally followed by qualifiers such as
const, override, noexcept or an initialiser list) counts as a routine body. Bodies of
classes, namespaces, enums and initialised data are skipped; routines inside a class body
are found too.

Usage: long_routines.py [--limit N] [--exclude PATH]... FOLDER_OR_FILE...
Prints "path:line: name (N lines)" for each, longest first; exits 1 when any was found.

What the project holds to (generated data and the rasteriser's and codecs' kernels aside):
  scripts/long_routines.py --exclude platform/raster --exclude platform/codec \
      --exclude scene/model_data.cpp platform shell tools scene
"""
import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl")


def blank(text):
    """Comments, strings and character literals replaced by spaces (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                j = n if end < 0 else end + len(m.group(1)) + 2
                out.append(re.sub(r"[^\n]", " ", text[i:j]))
                i = j
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


HEAD = re.compile(
    r"\)\s*(?:const|override|final|noexcept|volatile|&|&&|->\s*[\w:<>,\s\*&]+|\s)*"
    r"(?::\s*[^;{}]*)?$", re.S)
NAME = re.compile(r"([~\w:]+(?:operator\s*[^\s(]+)?)\s*\($")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"}


def routines(text):
    """(line, name, lines) of each routine body in the blanked text."""
    found = []
    stack = []  # (index of '{', is routine, name)
    for m in re.finditer(r"[{}]", text):
        i = m.start()
        if text[i] == "{":
            inside_routine = any(entry[1] for entry in stack)
            is_routine, name = False, ""
            if not inside_routine:
                before = text[max(0, i - 2000):i]
                head = HEAD.search(before)
                if head:
                    # The routine's name: the word before the '(' that matches the ')'.
                    depth, k = 0, head.start()
                    while k >= 0:
                        ch = before[k]
                        if ch == ")":
                            depth += 1
                        elif ch == "(":
                            depth -= 1
                            if depth == 0:
                                break
                        k -= 1
                    nm = NAME.search(before[:k + 1]) if k >= 0 else None
                    if nm and nm.group(1).split("::")[-1] not in KEYWORDS:
                        is_routine, name = True, nm.group(1)
            stack.append((i, is_routine, name))
        elif stack:
            start, is_routine, name = stack.pop()
            if is_routine:
                first = text.count("\n", 0, start) + 1
                last = text.count("\n", 0, i) + 1
                found.append((first, name, last - first + 1))
    return found


def main():
    parser = argparse.ArgumentParser(description="Routines longer than a limit.")
    parser.add_argument("--limit", type=int, default=120)
    parser.add_argument("--exclude", action="append", default=[],
                        help="a file or folder to leave out (may be repeated)")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    excluded = [os.path.normpath(e) for e in args.exclude]
    long_ones = []
    paths = []
    for folder in args.folders:
        if os.path.isfile(folder):
            paths.append(os.path.normpath(folder))
        for root, _, files in os.walk(folder):
            paths.extend(os.path.normpath(os.path.join(root, f)) for f in sorted(files))
    for path in paths:
        if not path.endswith(SOURCE_ENDINGS):
            continue
        if any(path == e or path.startswith(e + os.sep) for e in excluded):
            continue
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = blank(handle.read())
        for line, name, lines in routines(text):
            if lines > args.limit:
                long_ones.append((lines, path, line, name))
    for lines, path, line, name in sorted(long_ones, reverse=True):
        print(f"{path}:{line}: {name} ({lines} lines)")
    return 1 if long_ones else 0


if __name__ == "__main__":
    sys.exit(main())
