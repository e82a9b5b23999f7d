#!/usr/bin/env python3
"""Compares what the headers in a folder declare as a host sees it, compiled against that folder
alone, with the same declarations as the library's own sources see them, compiled as its compile
lines have it. A host is taken as it would build, with and without NDEBUG. For each class it
compares the layout (size, alignment, bases, fields of their canonical types and their offsets),
and for every declaration the canonical types, whether a class or function is final, the values of
enumerators and constants, default arguments and inline bodies. It prints the difference and fails
when two views disagree.

usage: class-views.py CLANG HEADER_FOLDER COMPILE_COMMANDS [--objects FILE] [--stamp FILE]

COMPILE_COMMANDS is the library's compile_commands.json; with --objects, only the lines that build
the object files named there, one to a line, are the library's. --stamp names a file to write once
the views agree.
"""

import argparse
import difflib
import json
import os
import re
import shlex
import sys

from headers import FileFollower, compile_headers, syntax_tree_arguments

LAYOUT_HEADING = "*** Dumping AST Record Layout"
HOST_BUILDS = {"a host": [], "a host with NDEBUG": ["-DNDEBUG"]}

# What a compile line holds beyond the view of the sources: the compiler, the source and object,
# dependency files, warnings and debugging information. Whether exceptions are on changes nothing
# that a host sees either, but without them clang leaves a destructor's implicit noexcept unsaid.
DROPPED_ARGUMENTS = re.compile(
    r"-(c|W.*|g.*|fdiagnostics-.*|f(no-)?color-diagnostics|f(no-)?exceptions|M[DP]|MMD)$")
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
INCLUDE_OPTIONS = {"-I", "-isystem", "-iquote", "-idirafter"}
# Options that are kept with the word after them; those of the second set name a file.
KEPT_WITH_VALUE = {"-D", "-U", "-target", "-Xclang"}
KEPT_WITH_FILE = {"-include", "-imacros", "--sysroot", "-isysroot"}

# Keys of the syntax tree that tell where or how often something was written, not what it is.
UNSEEN_KEYS = {"id", "loc", "range", "inner", "isReferenced", "isUsed", "previousDecl",
               "parentDeclContextId", "typeAliasDeclId", "referencedMemberDecl", "ownedTagDecl"}
POINTER = re.compile(r"0x[0-9a-f]+$")
NAME = re.compile(r"(?<![\w:])(?:::)?[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*")
SCOPES = ("NamespaceDecl", "LinkageSpecDecl", "CXXRecordDecl")
ALIASES = ("TypedefDecl", "TypeAliasDecl")


def view_arguments(arguments, directory):
    """The arguments of a compile line that decide what the sources see: its folders, as pairs of
    option and folder, and the others."""
    folders, others = [], []
    words = iter(arguments[1:])
    for word in words:
        option = next((o for o in INCLUDE_OPTIONS if word.startswith(o)), None)
        if option:
            folder = word[len(option):] or next(words)
            folders.append((option, os.path.normpath(os.path.join(directory, folder))))
        elif word in DROPPED_WITH_VALUE:
            next(words)
        elif word in KEPT_WITH_VALUE:
            others += [word, next(words)]
        elif word in KEPT_WITH_FILE:
            others += [word, os.path.join(directory, next(words))]
        elif word.startswith("-") and not DROPPED_ARGUMENTS.match(word):
            others.append(word)
    return folders, others


def object_of(arguments, directory):
    output = arguments[arguments.index("-o") + 1] if "-o" in arguments else ""
    return os.path.normpath(os.path.join(directory, output))


def library_builds(commands_file, objects_file):
    """The library's views: one for each set of arguments, folders aside, that its compile lines
    hold. Each has the folders of all lines, so that every header is read from the library's own
    copy, and no two copies of one header meet."""
    with open(commands_file) as commands:
        entries = json.load(commands)
    base = os.path.dirname(os.path.abspath(commands_file))
    objects = None
    if objects_file:
        with open(objects_file) as lines:
            objects = {os.path.normpath(line.strip()) for line in lines if line.strip()}
    folders, builds = {}, {}
    for entry in entries:
        directory = os.path.join(base, entry["directory"])
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        if objects is not None and object_of(arguments, directory) not in objects:
            continue
        own_folders, others = view_arguments(arguments, directory)
        folders.update(dict.fromkeys(own_folders))
        builds.setdefault(tuple(others))
    if not builds:
        sys.exit(f"{commands_file} holds no compile line of the library")
    return [([word for folder in folders for word in folder], list(others)) for others in builds]


def walk_aliases(node, scope, aliases):
    """Every type alias outside templates, by its name with and without inline namespaces."""
    for child in node.get("inner", []):
        kind = child.get("kind")
        name = child.get("name")
        if kind in ALIASES and name:
            target = child["type"].get("desugaredQualType", child["type"]["qualType"])
            for prefix in scope:
                aliases["::".join(prefix + (name,))] = target
        elif kind in SCOPES and not child.get("isImplicit"):
            inner = scope
            if name:
                inline = child.get("isInline")
                inner = tuple(prefix + (name,) for prefix in scope)
                if inline:
                    inner += scope
            walk_aliases(child, inner, aliases)


class Canonical:
    """Type names with every alias spelled out, as far as the syntax tree names them."""

    def __init__(self, tree):
        self.aliases = {}
        walk_aliases(tree, ((),), self.aliases)

    def __call__(self, text, depth=0):
        if depth > 20:
            return text
        return NAME.sub(lambda m: self.expand(m.group(0), depth), text)

    def expand(self, name, depth):
        target = self.aliases.get(name.lstrip(":"))
        return self(target, depth + 1) if target is not None and target != name else name


class Declarations(FileFollower):
    """Writes out what the headers declare, a line for each node of the syntax tree that is not the
    compiler's own, and notes the classes and enumerations that a host can name."""

    def __init__(self, headers, canonical):
        super().__init__()
        self.headers = set(headers)
        self.canonical = canonical
        self.lines = []
        self.classes = []
        self.enums = []

    def top(self, node, scope=()):
        self.follow(node)
        kind = node.get("kind")
        if kind in ("NamespaceDecl", "LinkageSpecDecl"):
            inner = scope + (node["name"],) if node.get("name") else scope
            for child in node.get("inner", []):
                self.top(child, inner)
        elif os.path.basename(self.file or "") in self.headers and not node.get("isImplicit"):
            self.write(node, scope, 0, reachable=True)

    def write(self, node, scope, depth, reachable, value=None):
        kind = node.get("kind", "")
        name = node.get("name")
        if kind == "CXXRecordDecl" and node.get("completeDefinition") and name and reachable:
            self.classes.append("::".join(scope + (name,)))
        if kind == "EnumDecl" and name and reachable:
            self.enums.append("::".join(scope + (name,)))
        shown = "" if value is None else f" value={value}"
        self.lines.append("  " * depth + self.describe(node) + shown + "\n")
        inner_scope = scope + (name,) if kind in SCOPES and name else scope
        access = "private" if node.get("tagUsed") == "class" else "public"
        enumerator = -1
        for child in node.get("inner", []):
            self.follow(child)
            if child.get("isImplicit"):
                continue
            if child.get("kind") == "AccessSpecDecl":
                access = child["access"]
            value = None
            if child.get("kind") == "EnumConstantDecl":
                value = enumerator = enumerator_value(child, enumerator)
            # A host names what a class declares in public; nothing that a template, a function or
            # an enumeration holds.
            self.write(child, inner_scope, depth + 1,
                       reachable and kind == "CXXRecordDecl" and access == "public", value)

    def describe(self, node):
        return " ".join([node.get("kind", "?")] + [
            f"{key}={self.flatten(node[key])}" for key in sorted(node)
            if key != "kind" and key not in UNSEEN_KEYS and not is_pointer(node[key])])

    def flatten(self, value):
        if isinstance(value, dict):
            if "qualType" in value:
                return self.canonical(value.get("desugaredQualType", value["qualType"]))
            return "{" + ", ".join(f"{key}={self.flatten(value[key])}" for key in sorted(value)
                                   if key not in UNSEEN_KEYS and not is_pointer(value[key])) + "}"
        if isinstance(value, list):
            return "[" + ", ".join(self.flatten(item) for item in value) + "]"
        return str(value)


def is_pointer(value):
    return isinstance(value, str) and POINTER.match(value)


def enumerator_value(node, previous):
    """The value that the compiler gave an enumerator: its own, or one more than the last."""
    stack = list(node.get("inner", []))
    while stack:
        child = stack.pop(0)
        if child.get("kind") == "ConstantExpr" and "value" in child:
            return int(child["value"])
        stack = child.get("inner", []) + stack
    return previous + 1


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
    declarations = Declarations(headers, Canonical(tree))
    for node in tree.get("inner", []):
        declarations.top(node)
    # Clang dumps the layout of each record whose size it computes; an enumeration's size is that
    # of a record that holds one.
    probes = "".join(f"static_assert(sizeof(::{name}) > 0);\n" for name in declarations.classes)
    probes += "".join(f"struct ClassViewsEnum{index} {{ ::{name} value; }};\n"
                      f"static_assert(sizeof(ClassViewsEnum{index}) > 0);\n"
                      for index, name in enumerate(declarations.enums))
    dump = compile_headers(clang, headers, arguments,
                           ["-Xclang", "-fdump-record-layouts-canonical"], probes)
    found = layouts(dump)
    described = []
    for name in sorted(declarations.classes):
        described.append(f"layout of {name}\n")
        described += [f"  {line}\n" for line in found.get(name, ["(no layout)"])]
    for index, name in enumerate(declarations.enums):
        size = found.get(f"ClassViewsEnum{index}", ["", "", "(no size)"])[2]
        described.append(f"size of {name}: {size.strip(' |')}\n")
    return described + declarations.lines, len(declarations.classes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("clang")
    parser.add_argument("folder")
    parser.add_argument("compile_commands")
    parser.add_argument("--objects")
    parser.add_argument("--stamp")
    options = parser.parse_args()
    folder = os.path.realpath(options.folder)
    headers = sorted(name for name in os.listdir(folder) if name.endswith(".h"))

    hosts = {name: view(options.clang, headers, ["-I", folder] + extra)
             for name, extra in HOST_BUILDS.items()}
    if not any(count for _, count in hosts.values()):
        sys.exit(f"no class is defined in {folder}")
    agree = True
    for folders, others in library_builds(options.compile_commands, options.objects):
        # The library's own folders come first, so that its copies of the headers are the ones read.
        library, _ = view(options.clang, headers, folders + others + ["-I", folder])
        for name, (host, _) in hosts.items():
            difference = list(difflib.unified_diff(host, library, f"as {name} sees them",
                                                   "as the library sees them"))
            if difference:
                print(f"{name}, and the library compiled with {shlex.join(others)}:")
                sys.stdout.writelines(difference)
                agree = False
    if not agree:
        sys.exit(f"{folder}: a host and the library see these declarations differently")
    print(f"{folder}: a host and the library see the same declarations, "
          f"{hosts['a host'][1]} classes among them")
    if options.stamp:
        with open(options.stamp, "w"):
            pass


if __name__ == "__main__":
    main()
