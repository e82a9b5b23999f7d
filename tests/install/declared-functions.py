#!/usr/bin/env python3
"""Writes a C++ source that takes the address of every function that the headers in a folder
declare and a host can reach: public, neither virtual nor defined in the header. It links only
against a library that exports every one of them.

usage: declared-functions.py CLANG HEADER_FOLDER > source.cpp
"""

import json
import os
import subprocess
import sys

FUNCTIONS = ("FunctionDecl", "CXXMethodDecl")
SCOPES = ("NamespaceDecl", "LinkageSpecDecl", "CXXRecordDecl")


def syntax_tree(clang, folder, headers):
    source = "".join(f"#include <{header}>\n" for header in headers)
    dump = subprocess.run(
        [clang, "-std=c++17", "-x", "c++", "-fsyntax-only", "-I", folder,
         "-Xclang", "-ast-dump=json", "-"],
        input=source, capture_output=True, text=True, check=True)
    return json.loads(dump.stdout)


class Collector:
    def __init__(self, folder):
        self.folder = folder + os.sep
        self.file = None
        self.symbols = {}

    # The dump names a file only where it changes, in the order of the nodes.
    def follow(self, node):
        places = [node.get("loc", {})]
        places += [node.get("range", {}).get(end, {}) for end in ("begin", "end")]
        for place in places:
            for part in (place, place.get("spellingLoc", {}), place.get("expansionLoc", {})):
                if "file" in part:
                    self.file = os.path.realpath(part["file"])

    def visit(self, node, scope=(), reachable=True):
        self.follow(node)
        kind = node.get("kind")
        if kind in FUNCTIONS:
            self.take(node, scope, reachable)
        elif kind in SCOPES and not node.get("isImplicit"):
            self.enter(node, scope, reachable)

    def enter(self, node, scope, reachable):
        name = node.get("name")
        inner = scope + (name,) if name else scope
        access = "private" if node.get("tagUsed") == "class" else "public"
        for child in node.get("inner", []):
            if child.get("kind") == "AccessSpecDecl":
                access = child["access"]
            visible = child.get("access", access) == "public" or kind_is_namespace(node)
            self.visit(child, inner, reachable and visible)

    def take(self, node, scope, reachable):
        if not reachable or not self.file or not self.file.startswith(self.folder):
            return
        if any(node.get(flag) for flag in
               ("isImplicit", "pure", "virtual", "inline", "explicitlyDeleted",
                "explicitlyDefaulted")):
            return
        if any(child.get("kind") == "CompoundStmt" for child in node.get("inner", [])):
            return
        self.symbols[node.get("mangledName", node["name"])] = "::".join(scope + (node["name"],))


def kind_is_namespace(node):
    return node.get("kind") in ("NamespaceDecl", "LinkageSpecDecl")


def main():
    clang, folder = sys.argv[1], os.path.realpath(sys.argv[2])
    headers = sorted(name for name in os.listdir(folder) if name.endswith(".h"))
    collector = Collector(folder)
    for node in syntax_tree(clang, folder, headers).get("inner", []):
        collector.visit(node)
    if not collector.symbols:
        sys.exit(f"no function is declared in {folder}")
    symbols = sorted(collector.symbols.items())
    print("// Every function that an installed header declares, by the symbol that a host links.")
    print('extern "C" {')
    for symbol, name in symbols:
        print(f"void {symbol}();  // {name}")
    print("}\n\nconst void* const kDeclaredFunctions[] = {")
    for symbol, _ in symbols:
        print(f"    reinterpret_cast<const void*>(&{symbol}),")
    print("};\n\nint main() { return kDeclaredFunctions[0] == nullptr; }")


if __name__ == "__main__":
    main()
