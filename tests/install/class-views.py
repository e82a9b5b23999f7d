#!/usr/bin/env python3
"""Compares the classes of the headers in a folder as a host sees them, compiled against that
folder alone, with the same classes as the library's own sources see them, compiled with the
library's folders and definitions. For each class it compares the layout (size, alignment, bases,
fields and their offsets) and the virtual functions in the order of their slots, and prints the
difference and fails when the two views disagree.

usage: class-views.py CLANG HEADER_FOLDER LIBRARY_ARGUMENTS_FILE [STAMP]

LIBRARY_ARGUMENTS_FILE holds the library's compiler arguments, one to a line. STAMP, if given, is
written once the views agree.
"""

import difflib
import json
import os
import re
import sys

from headers import FileFollower, compile_headers, syntax_tree_arguments

LAYOUT_HEADING = "*** Dumping AST Record Layout"


class Classes(FileFollower):
    """The classes that the headers define and a host can name, with their virtual functions in
    declaration order."""

    def __init__(self, headers):
        super().__init__()
        self.headers = set(headers)
        self.virtuals = {}

    def visit(self, node, scope=()):
        self.follow(node)
        kind = node.get("kind")
        if kind in ("NamespaceDecl", "LinkageSpecDecl"):
            inner = scope + (node["name"],) if node.get("name") else scope
            for child in node.get("inner", []):
                self.visit(child, inner)
        elif kind == "CXXRecordDecl" and node.get("completeDefinition") and node.get("name"):
            self.record(node, scope + (node["name"],))

    def record(self, node, name):
        in_headers = os.path.basename(self.file or "") in self.headers
        virtuals = []
        access = "private" if node.get("tagUsed") == "class" else "public"
        for child in node.get("inner", []):
            self.follow(child)
            kind = child.get("kind")
            if kind == "AccessSpecDecl":
                access = child["access"]
            elif kind == "CXXRecordDecl" and not child.get("isImplicit"):
                # The layout of a class that only its owner can name is part of the owner's.
                if access == "public":
                    self.visit(child, name)
            elif kind in ("CXXMethodDecl", "CXXDestructorDecl") and is_virtual(child):
                virtuals.append(f"{child['name']}: {child['type']['qualType']}")
        if in_headers:
            self.virtuals["::".join(name)] = virtuals


def is_virtual(node):
    return node.get("virtual") or any(
        child.get("kind") == "OverrideAttr" for child in node.get("inner", []))


def layouts(dump):
    """Each record's layout from clang's dump, by the record's name."""
    found = {}
    for block in dump.split(LAYOUT_HEADING)[1:]:
        lines = [line.rstrip() for line in block.strip("\n").splitlines() if line.strip()]
        heading = re.match(r"\s*0 \| (?:class|struct|union) (.+)$", lines[0])
        if heading:
            found[heading.group(1)] = lines
    return found


def view(clang, headers, arguments):
    tree = json.loads(compile_headers(clang, headers, arguments, syntax_tree_arguments()))
    classes = Classes(headers)
    for node in tree.get("inner", []):
        classes.visit(node)
    # Clang dumps the layout of each record whose size it computes.
    probes = "".join(f"static_assert(sizeof(::{name}) > 0);\n" for name in classes.virtuals)
    dump = compile_headers(clang, headers, arguments, ["-Xclang", "-fdump-record-layouts"], probes)
    found = layouts(dump)
    described = []
    for name in sorted(classes.virtuals):
        described.append(f"{name}\n")
        described += [f"  {line}\n" for line in found.get(name, ["(no layout)"])]
        described += [f"  virtual {function}\n" for function in classes.virtuals[name]]
    return described, len(classes.virtuals)


def main():
    clang, folder, arguments_file = sys.argv[1:4]
    stamp = sys.argv[4] if len(sys.argv) > 4 else None
    folder = os.path.realpath(folder)
    headers = sorted(name for name in os.listdir(folder) if name.endswith(".h"))
    with open(arguments_file) as lines:
        library_arguments = [line.strip() for line in lines if line.strip()]

    host, count = view(clang, headers, ["-I", folder])
    # The library's own folders come first, so that its copies of the headers are the ones read.
    library, _ = view(clang, headers, library_arguments + ["-I", folder])
    if count == 0:
        sys.exit(f"no class is defined in {folder}")
    difference = list(difflib.unified_diff(host, library, "as a host sees them",
                                           "as the library sees them"))
    if difference:
        sys.stdout.writelines(difference)
        sys.exit(f"{folder}: a host and the library see these classes differently")
    print(f"{folder}: a host and the library see the same {count} classes")
    if stamp:
        with open(stamp, "w"):
            pass


if __name__ == "__main__":
    main()
