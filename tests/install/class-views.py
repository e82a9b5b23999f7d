#!/usr/bin/env python3
"""Compares what the headers in a folder declare as a host sees it, compiled against that folder
alone, with the same declarations as the library's own sources see them, compiled as its compile
lines have it. A host is taken as it would build: with and without NDEBUG, and as C++20. For every
declaration it compares the canonical types, whether a class or function is final, virtual,
deleted, inline, constexpr or explicit, the values of enumerators, constants, default arguments and
inline bodies, down to each operator and the kind of each conversion. For each class that a host
can name, and each class or enumeration that those declarations lead to through their types and
bases wherever it is declared, it compares the layout (size, alignment, bases and whether they are
virtual, fields and their offsets) and the order of the virtual functions, or the enumerators: a
header outside the folder, the system's or one that the folder includes, changes what a host sees
as well. It prints the difference and fails when two views disagree.

usage: class-views.py CLANG HEADER_FOLDER COMPILE_COMMANDS [--objects FILE] [--stamp FILE]

CLANG is the compiler of the release that clang's Python bindings come with; the views take its own
headers. COMPILE_COMMANDS is the library's compile_commands.json; with --objects, only the lines
that build the object files named there, one to a line, are the library's. --stamp names a file to
write once the views agree.
"""

import argparse
import concurrent.futures
import ctypes
import difflib
import functools
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

try:
    from clang import cindex
except ImportError:
    # Debian installs the bindings for its own Python, where an interpreter of another install does
    # not look.
    sys.path.append("/usr/lib/python3/dist-packages")
    from clang import cindex

from headers import FileFollower

Kind = cindex.CursorKind
TypeKind = cindex.TypeKind

# What the bindings' wrapper does not reach of the library that they load.
LIB = cindex.conf.lib
for function, arguments, result in (
        ("clang_Cursor_isFunctionInlined", [cindex.Cursor], ctypes.c_uint),
        ("clang_isVirtualBase", [cindex.Cursor], ctypes.c_uint),
        ("clang_getCursorPrintingPolicy", [cindex.Cursor], ctypes.c_void_p),
        ("clang_PrintingPolicy_setProperty", [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint], None),
        ("clang_PrintingPolicy_dispose", [ctypes.c_void_p], None),
        ("clang_getCursorPrettyPrinted", [cindex.Cursor, ctypes.c_void_p], cindex._CXString)):
    getattr(LIB, function).argtypes = arguments
    getattr(LIB, function).restype = result
LIB.clang_getCursorPrettyPrinted.errcheck = cindex._CXString.from_result
TERSE_OUTPUT = 17
EXCEPTIONS_CLAUSE = re.compile(r"\b(noexcept|throw)\b.*", re.DOTALL)
# Keys of clang's syntax tree of what its bindings do not tell; they tell whether a function is
# inline, not whether a variable is.
SPECIFIERS = {"constexpr": None, "consteval": None, "inline": "VarDecl"}

HOST_BUILDS = {"a host": ["-std=c++17"], "a host with NDEBUG": ["-std=c++17", "-DNDEBUG"],
               "a host built as C++20": ["-std=c++20"]}
PROBE = "class-views-probe.cpp"

# What a compile line holds that names the files of that one object, so that the lines of every
# object of a target are one view. Clang makes sense of all other arguments itself, but for one:
# whether exceptions are on changes nothing that a host sees, yet without them clang leaves a
# destructor's implicit noexcept unsaid.
OBJECT_OPTIONS_WITH_FILE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED_OPTIONS = {"-c", "-MD", "-MMD", "-fexceptions", "-fno-exceptions"}
INCLUDE_OPTIONS = ("-isystem", "-iquote", "-idirafter", "-I")

SCOPES = (Kind.NAMESPACE, Kind.LINKAGE_SPEC)
RECORDS = (Kind.CLASS_DECL, Kind.STRUCT_DECL, Kind.UNION_DECL)
FUNCTIONS = (Kind.CXX_METHOD, Kind.FUNCTION_DECL, Kind.CONSTRUCTOR, Kind.DESTRUCTOR,
             Kind.CONVERSION_FUNCTION)
LITERALS = (Kind.INTEGER_LITERAL, Kind.FLOATING_LITERAL, Kind.STRING_LITERAL,
            Kind.CHARACTER_LITERAL, Kind.CXX_BOOL_LITERAL_EXPR, Kind.CXX_NULL_PTR_LITERAL_EXPR)
# Types that lead to others.
POINTERS = (TypeKind.POINTER, TypeKind.LVALUEREFERENCE, TypeKind.RVALUEREFERENCE)
ARRAYS = (TypeKind.CONSTANTARRAY, TypeKind.INCOMPLETEARRAY)
# An unnamed type is spelt with the place of its declaration, which differs between the folder and
# the library's own copy of a header.
PLACE = re.compile(r"(\((?:anonymous|unnamed) \w+ at )[^)]*?([^/)]+:\d+:\d+\))")


def spelt(text):
    return PLACE.sub(r"\1\2", text)


def canonical(type_):
    return spelt(type_.get_canonical().spelling)


def object_of(arguments, directory):
    output = arguments[arguments.index("-o") + 1] if "-o" in arguments else ""
    return os.path.normpath(os.path.join(directory, output))


def library_builds(commands_file, objects_file):
    """The library's views: one for each compile line that names no file of its own object, and
    with the include folders of all lines, so that every header is read from the library's own
    copy and no two copies of one header meet. Each is a list of arguments for clang."""
    folder = os.path.dirname(os.path.abspath(commands_file))
    if os.path.basename(commands_file) != "compile_commands.json":
        sys.exit(f"{commands_file}: clang reads compile lines only from compile_commands.json")
    objects = None
    if objects_file:
        with open(objects_file) as lines:
            objects = {os.path.normpath(line.strip()) for line in lines if line.strip()}
    try:
        database = cindex.CompilationDatabase.fromDirectory(folder)
    except cindex.CompilationDatabaseError:
        sys.exit(f"{commands_file}: clang cannot read it")
    folders, builds = {}, {}
    for command in database.getAllCompileCommands() or []:
        directory = os.path.join(folder, command.directory)
        arguments = list(command.arguments)[1:]
        if objects is not None and object_of(arguments, directory) not in objects:
            continue
        source = os.path.normpath(os.path.join(directory, command.filename))
        own, others = [], ["-working-directory", directory]
        words = iter(arguments)
        for word in words:
            option = next((o for o in INCLUDE_OPTIONS if word.startswith(o)), None)
            if option:
                own.append((option, os.path.normpath(os.path.join(
                    directory, word[len(option):] or next(words)))))
            elif word in OBJECT_OPTIONS_WITH_FILE:
                next(words)
            elif word not in DROPPED_OPTIONS and \
                    os.path.normpath(os.path.join(directory, word)) != source:
                others.append(word)
        folders.update(dict.fromkeys(own))
        builds.setdefault(tuple(others))
    if not builds:
        sys.exit(f"{commands_file} holds no compile line of the library")
    return [list(others) + [word for option in folders for word in option] for others in builds]


class View:
    """What the headers declare as one compile line sees them, a line for each declaration and
    each part of it that is not the compiler's own, and the layout of each class that a host can
    name or that those declarations lead to."""

    def __init__(self, headers):
        self.headers = set(headers)
        self.lines = []
        self.layouts = {}
        self.followed = set()
        self.named = 0

    def top(self, cursor):
        if cursor.kind in SCOPES:
            for child in cursor.get_children():
                self.top(child)
        elif self.compared(cursor):
            self.write(cursor, 0, reachable=True)

    def compared(self, cursor):
        file = cursor.location.file
        return file is not None and os.path.basename(file.name) in self.headers

    def write(self, cursor, depth, reachable):
        if cursor.kind in RECORDS and cursor.is_definition() and cursor.spelling and reachable:
            self.named += 1
            self.follow(cursor.type)
        # An expression that clang does not expose is a conversion or a temporary that its parent
        # and children already show, and the standard library's headers add some with the standard.
        if cursor.kind != Kind.UNEXPOSED_EXPR:
            self.lines.append("  " * depth + self.describe(cursor) + "\n")
            depth += 1
        for child in cursor.get_children():
            # A host names what a class declares in public; nothing that a template, a function
            # or an enumeration holds.
            public = child.access_specifier in (cindex.AccessSpecifier.PUBLIC,
                                                cindex.AccessSpecifier.INVALID)
            self.write(child, depth, reachable and cursor.kind in RECORDS and public)

    def describe(self, cursor):
        kind = cursor.kind
        words = [kind.name, cursor.spelling]
        if kind.is_reference():
            words.append(f"type={canonical(cursor.type)}")
        if kind.is_expression():
            # What a host's copy of an inline body computes, not whether the variable that it
            # reads is const, which the standard library changes with the standard.
            words.append(f"type={canonical(cursor.type).removeprefix('const ')}")
        if kind.is_declaration():
            self.follow(cursor.type)
            words.append(f"type={canonical(cursor.type)}")
            words += [f"access={cursor.access_specifier.name}",
                      f"storage={cursor.storage_class.name}",
                      f"linkage={cursor.linkage.name}",
                      # A deleted function is one that is not available.
                      f"availability={cursor.availability.name}"]
        if kind in FUNCTIONS:
            words += [flag for flag in ("virtual", "pure_virtual", "const", "static", "default")
                      if getattr(cursor, f"is_{flag}_method")()]
            words.append(f"exceptions={written_exceptions(cursor)}")
            words.append(f"symbol={cursor.mangled_name}")
            # An inline function runs as a host's own copy, for which the library exports no
            # symbol; a constructor or conversion that is not explicit converts unasked.
            words.append("inlined" if LIB.clang_Cursor_isFunctionInlined(cursor) else "")
            if kind in (Kind.CONSTRUCTOR, Kind.CONVERSION_FUNCTION):
                words.append("explicit" if is_explicit(cursor) else "")
                words.append("converting" if LIB.clang_CXXConstructor_isConvertingConstructor(
                    cursor) else "")
        if kind == Kind.FIELD_DECL:
            words.append(f"bits={cursor.get_bitfield_width()}" if cursor.is_bitfield() else "")
            words.append("mutable" if cursor.is_mutable_field() else "")
        if kind == Kind.ENUM_DECL:
            self.follow(cursor.type)
            words.append(f"underlying={canonical(cursor.enum_type)}")
            words.append("scoped" if cursor.is_scoped_enum() else "")
        if kind == Kind.ENUM_CONSTANT_DECL:
            words.append(f"value={cursor.enum_value}")
        if kind in (Kind.TYPEDEF_DECL, Kind.TYPE_ALIAS_DECL):
            self.follow(cursor.underlying_typedef_type)
            words.append(f"alias={canonical(cursor.underlying_typedef_type)}")
        if kind in LITERALS:
            # A literal's first token is its own spelling, also where a macro wrote it; one that the
            # compiler made up, as for __LINE__, has none.
            words.append(f"literal={next((t.spelling for t in cursor.get_tokens()), '?')}")
        return " ".join(word for word in words if word)

    def follow(self, type_):
        """Notes the layout of each class and the enumerators of each enumeration that the type
        leads to, where it is a complete type."""
        type_ = type_.get_canonical()
        name = spelt(type_.spelling)
        if name in self.followed:
            return
        self.followed.add(name)
        if type_.kind in POINTERS:
            self.follow(type_.get_pointee())
        elif type_.kind in ARRAYS:
            self.follow(type_.get_array_element_type())
        elif type_.kind == TypeKind.FUNCTIONPROTO:
            self.follow(type_.get_result())
            for argument in type_.argument_types():
                self.follow(argument)
        elif type_.kind in (TypeKind.RECORD, TypeKind.ENUM) and type_.is_const_qualified():
            self.follow(type_.get_declaration().type)
        elif type_.kind == TypeKind.RECORD and type_.get_size() > 0:
            self.layouts[name] = self.layout(type_)
        elif type_.kind == TypeKind.ENUM:
            declaration = type_.get_declaration()
            self.layouts[name] = [f"size {type_.get_size()}, underlying "
                                  f"{canonical(declaration.enum_type)}"] + [
                f"{child.spelling} = {child.enum_value}" for child in declaration.get_children()
                if child.kind == Kind.ENUM_CONSTANT_DECL]

    def layout(self, type_):
        # The bindings tell no base's offset; it follows from the layouts of the bases before it,
        # which are noted too.
        lines = [f"size {type_.get_size()}, alignment {type_.get_align()}"]
        for child in declared_members(type_.get_declaration()):
            # A template's base that depends on its parameters is not a type of its own; the size
            # and fields of the instance tell what it takes from that base.
            if child.kind == Kind.CXX_BASE_SPECIFIER and child.type.get_size() > 0:
                self.follow(child.type)
                # A virtual base is reached through the virtual table, though the fields may lie
                # where a base of its own would put them.
                virtual = " virtual" if LIB.clang_isVirtualBase(child) else ""
                lines.append(f"base {canonical(child.type)} {child.access_specifier.name}{virtual}")
            elif child.kind in FUNCTIONS and child.is_virtual_method():
                # The order of the virtual functions is the order of the slots that a host calls.
                self.follow(child.type)
                lines.append(f"virtual {child.spelling} {canonical(child.type)}")
        for field in type_.get_fields():
            self.follow(field.type)
            lines.append(f"field {field.spelling or '(unnamed)'} {canonical(field.type)} "
                         f"at bit {field.get_field_offsetof()}")
        return lines


def printed(cursor):
    """Clang's own printing of the declaration, without its body."""
    policy = LIB.clang_getCursorPrintingPolicy(cursor)
    try:
        LIB.clang_PrintingPolicy_setProperty(policy, TERSE_OUTPUT, 1)
        return LIB.clang_getCursorPrettyPrinted(cursor, policy)
    finally:
        LIB.clang_PrintingPolicy_dispose(policy)


def is_explicit(cursor):
    """Whether the printed declaration says explicit: the bindings tell it of no constructor that
    takes other than one argument, nor of a conversion."""
    return "explicit" in printed(cursor).partition("(")[0].split()


def written_exceptions(cursor):
    """What the declaration says of the exceptions that it may throw, from its noexcept or throw on:
    a function's type leaves it unsaid where clang has yet to work it out, as for a destructor."""
    clause = EXCEPTIONS_CLAUSE.search(printed(cursor))
    return clause.group(0) if clause else ""


def declared_members(record):
    """What a class declares. Clang shows nothing of a template's implicit instance, so there it
    is what the template declares."""
    members = list(record.get_children())
    template = cindex.conf.lib.clang_getSpecializedCursorTemplate(record)
    return members if members or template is None else list(template.get_children())


class Operations(FileFollower):
    """What only clang's own syntax tree tells of the headers' declarations: the operator of each
    unary and binary expression, however a macro spelt it, the kind of each conversion, and
    whether a declaration is constexpr, consteval or inline. A line for each named declaration
    gives the place of those that it holds."""

    def __init__(self, headers):
        super().__init__()
        self.headers = set(headers)
        self.lines = []
        self.declared = set()

    def read(self, tree):
        """Writes the lines of each compared declaration of the tree, once all of them are noted."""
        compared = []
        for node in tree.get("inner", []):
            self.top(node, compared)
        for node in compared:
            self.note(node)
        for node in compared:
            self.write(node, 0)

    def note(self, node):
        self.declared.add(node.get("id"))
        for child in node.get("inner", []):
            self.note(child)

    def top(self, node, compared):
        self.follow(node)
        if node.get("kind") in ("NamespaceDecl", "LinkageSpecDecl"):
            for child in node.get("inner", []):
                self.top(child, compared)
            return
        if os.path.basename(self.file or "") in self.headers and not node.get("isImplicit"):
            compared.append(node)
        self.follow_inner(node)

    def follow_inner(self, node):
        # The dump names a file only where it changes, so every node is followed in its order.
        for child in node.get("inner", []):
            self.follow(child)
            self.follow_inner(child)

    def write(self, node, depth):
        words = [f"{key}={node[key]}" for key in ("opcode", "castKind") if key in node]
        # Whether a name from outside the headers is an object that is read or a value of its own
        # is its declaration's to say: the standard library's memory orders are enumerators in
        # one standard and constants in the next.
        operand = (node.get("inner") or [{}])[0]
        if node.get("castKind") == "LValueToRValue" and operand.get("kind") == "DeclRefExpr" and \
                operand.get("referencedDecl", {}).get("id") not in self.declared:
            words = []
        # A function defaulted where it is first declared is constexpr wherever the standard lets
        # it be, which changes with the standard and not with what the header says.
        words += [key for key, kind in SPECIFIERS.items()
                  if node.get(key) and kind in (None, node.get("kind")) and
                  not (key == "constexpr" and "explicitlyDefaulted" in node)]
        if words or "name" in node:
            self.lines.append("  " * depth + " ".join(
                [node.get("kind", "?"), node.get("name", "")] + words) + "\n")
            depth += 1
        for child in node.get("inner", []):
            if not child.get("isImplicit"):
                self.write(child, depth)


def probe(headers):
    return "".join(f"#include <{header}>\n" for header in headers)


@functools.lru_cache(maxsize=None)
def text_of(file):
    with open(file, errors="replace") as text:
        return text.read()


def outside_entries(unit, headers):
    """The files outside the compared headers that those include, in the order first included,
    or None where the headers' syntax tree needs every file of the unit: where an outside file
    includes a compared one, or may read a macro that a compared one defines."""
    compared, entries, outside = set(), {}, set()
    for inclusion in unit.get_includes():
        source, target = inclusion.source.name, inclusion.include.name
        if os.path.basename(target) in headers:
            if os.path.basename(source) not in headers and source != PROBE:
                return None
            compared.add(target)
        else:
            outside.add(target)
            if os.path.basename(source) in headers:
                entries.setdefault(os.path.realpath(target))
    defined = set()
    for name in compared:
        whole = cindex.SourceRange.from_locations(unit.get_location(name, 0),
                                                  unit.get_location(name, os.path.getsize(name)))
        tokens = [token.spelling for token in unit.get_tokens(extent=whole)]
        defined.update(tokens[i + 2] for i in range(len(tokens) - 2)
                       if tokens[i] == "#" and tokens[i + 1] in ("define", "undef"))
    if any(macro in text_of(name) for name in outside for macro in defined):
        return None
    return list(entries)


def syntax_tree(clang, headers, arguments, entries):
    """Clang's syntax tree of the headers. The files that they include from outside come from a
    header compiled in advance, which the tree does not show, so that it holds their declarations
    alone, a hundredth of the standard library's; where that cannot stand for the whole unit, the
    tree is that of the whole unit."""
    command = [clang, "-x", "c++", "-fsyntax-only", *arguments, "-w", "-Xclang", "-ast-dump=json"]
    with tempfile.TemporaryDirectory() as folder:
        if entries:
            prefix = os.path.join(folder, "outside.h")
            compiled = prefix + ".pch"
            with open(prefix, "w") as file:
                file.writelines(f'#include "{entry}"\n' for entry in entries)
            built = subprocess.run([clang, "-x", "c++-header", *arguments, "-w", prefix, "-o",
                                    compiled], capture_output=True, text=True)
            if built.returncode == 0:
                result = subprocess.run(command + ["-include-pch", compiled, "-"],
                                        input=probe(headers), capture_output=True, text=True)
                if result.returncode == 0:
                    return json.loads(result.stdout)
        result = subprocess.run(command + ["-"], input=probe(headers), capture_output=True,
                                text=True)
    if result.returncode != 0:
        sys.exit(f"{clang} failed on the headers with {shlex.join(arguments)}:\n"
                 f"{result.stderr[:4000]}")
    return json.loads(result.stdout)


def operations(clang, headers, arguments, entries):
    described = Operations(headers)
    described.read(syntax_tree(clang, headers, arguments, entries))
    return described.lines


def view(index, headers, arguments):
    """The lines of what the bindings tell, the count of classes that a host can name, and the
    files that the headers include from outside."""
    unit = index.parse(PROBE, ["-x", "c++", *arguments], unsaved_files=[(PROBE, probe(headers))])
    errors = [str(d) for d in unit.diagnostics if d.severity >= cindex.Diagnostic.Error]
    if errors:
        sys.exit("clang failed on the headers with " + shlex.join(arguments) + ":\n" +
                 "\n".join(errors)[:4000])
    described = View(headers)
    for cursor in unit.cursor.get_children():
        described.top(cursor)
    lines = []
    for name in sorted(described.layouts):
        lines.append(f"layout of {name}\n")
        lines += [f"  {line}\n" for line in described.layouts[name]]
    return lines + described.lines, described.named, outside_entries(unit, headers)


def views(clang, headers, builds):
    """The view of each build. Clang's syntax trees come from processes of their own, which run
    beside the bindings' parse of the next build."""
    index = cindex.Index.create()
    described = []
    with concurrent.futures.ThreadPoolExecutor(len(builds)) as pool:
        for arguments in builds:
            lines, named, entries = view(index, headers, arguments)
            described.append((lines, named, pool.submit(operations, clang, headers, arguments,
                                                         entries)))
        return [(lines + tree.result(), named) for lines, named, tree in described]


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
    resources = subprocess.run([options.clang, "-print-resource-dir"], capture_output=True,
                               text=True, check=True).stdout.strip()
    # The compiler's own headers, such as <stddef.h>, are those of the host's compiler.
    common = ["-resource-dir", resources]

    # The library's own folders come first, so that its copies of the headers are the ones read.
    libraries = library_builds(options.compile_commands, options.objects)
    builds = [common + extra + ["-I", folder] for extra in HOST_BUILDS.values()]
    builds += [common + arguments + ["-I", folder] for arguments in libraries]
    described = views(options.clang, headers, builds)
    hosts = dict(zip(HOST_BUILDS, described))
    if not any(count for _, count in hosts.values()):
        sys.exit(f"no class is defined in {folder}")
    agree = True
    for arguments, (library, _) in zip(libraries, described[len(hosts):]):
        for name, (host, _) in hosts.items():
            difference = list(difflib.unified_diff(host, library, f"as {name} sees them",
                                                   "as the library sees them"))
            if difference:
                print(f"{name}, and the library compiled with {shlex.join(arguments)}:")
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
