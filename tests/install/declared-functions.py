#!/usr/bin/env python3
"""Writes a C++ source that takes the address of every function that the headers in a folder
declare for a host: public, exported and not defined in the header. A function is exported when it
is marked, or when its class is marked and it is not: inside an exported class only the library's
own members are marked, as hidden. It links only against a library that exports every one of them.
The virtual functions of a final class count too, since a compiler calls them directly; each of
those must be exported.

usage: declared-functions.py CLANG HEADER_FOLDER > source.cpp
"""

import json
import os
import sys

from headers import FileFollower, compile_headers, syntax_tree_arguments

FUNCTIONS = ("FunctionDecl", "CXXMethodDecl")
SCOPES = ("NamespaceDecl", "LinkageSpecDecl", "CXXRecordDecl")


class Collector(FileFollower):
    def __init__(self, folder):
        super().__init__()
        self.folder = folder + os.sep
        self.symbols = {}
        self.unexported = []

    def visit(self, node, scope=(), reachable=True, final=False, exported_class=False):
        self.follow(node)
        kind = node.get("kind")
        if kind in FUNCTIONS:
            self.take(node, scope, reachable, final, exported_class)
        elif kind in SCOPES and not node.get("isImplicit"):
            self.enter(node, scope, reachable)

    def enter(self, node, scope, reachable):
        name = node.get("name")
        inner = scope + (name,) if name else scope
        access = "private" if node.get("tagUsed") == "class" else "public"
        final = has_child(node, "FinalAttr")
        exported_class = has_child(node, "VisibilityAttr")
        for child in node.get("inner", []):
            if child.get("kind") == "AccessSpecDecl":
                access = child["access"]
            visible = child.get("access", access) == "public" or kind_is_namespace(node)
            self.visit(child, inner, reachable and visible, final, exported_class)

    def take(self, node, scope, reachable, final, exported_class):
        if not reachable or not self.file or not self.file.startswith(self.folder):
            return
        if any(node.get(flag) for flag in
               ("isImplicit", "pure", "inline", "explicitlyDeleted", "explicitlyDefaulted")):
            return
        if has_child(node, "CompoundStmt"):
            return
        name = "::".join(scope + (node["name"],))
        virtual = node.get("virtual") or has_child(node, "OverrideAttr")
        exported = has_child(node, "VisibilityAttr") != exported_class
        if virtual and final and not exported:
            self.unexported.append(name)
        if exported and (final or not virtual):
            self.symbols[node.get("mangledName", node["name"])] = name


def has_child(node, kind):
    return any(child.get("kind") == kind for child in node.get("inner", []))


def kind_is_namespace(node):
    return node.get("kind") in ("NamespaceDecl", "LinkageSpecDecl")


def main():
    clang, folder = sys.argv[1], os.path.realpath(sys.argv[2])
    headers = sorted(name for name in os.listdir(folder) if name.endswith(".h"))
    collector = Collector(folder)
    tree = json.loads(compile_headers(clang, headers, ["-I", folder], syntax_tree_arguments()))
    for node in tree.get("inner", []):
        collector.visit(node)
    if collector.unexported:
        sys.exit("a host calls these directly, yet they are not exported: " +
                 ", ".join(collector.unexported))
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
