#!/usr/bin/env python3
"""Compares what the headers in a folder declare as a host sees it, compiled against that folder
alone, with the same declarations as the library's own sources see them, compiled as its compile
lines have it. A host is taken as it would build: with and without NDEBUG, and as C++20. For every
declaration it compares the canonical types, whether a class or function is final, virtual or
deleted, the values of enumerators, constants, default arguments and inline bodies. For each class
that a host can name, and each class or enumeration that those declarations lead to through their
types and bases wherever it is declared, it compares the layout (size, alignment, bases, fields and
their offsets) and the order of the virtual functions, or the enumerators: a header outside the
folder, the system's or one that the folder includes, changes what a host sees as well. It prints
the difference and fails when two views disagree.

usage: class-views.py CLANG HEADER_FOLDER COMPILE_COMMANDS [--objects FILE] [--stamp FILE]

CLANG is the compiler of the release that clang's Python bindings come with; the views take its own
headers. COMPILE_COMMANDS is the library's compile_commands.json; with --objects, only the lines
that build the object files named there, one to a line, are the library's. --stamp names a file to
write once the views agree.
"""

import argparse
import difflib
import os
import re
import shlex
import subprocess
import sys

try:
    from clang import cindex
except ImportError:
    # Debian installs the bindings for its own Python, where an interpreter of another install does
    # not look.
    sys.path.append("/usr/lib/python3/dist-packages")
    from clang import cindex

Kind = cindex.CursorKind
TypeKind = cindex.TypeKind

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
            words.append(f"exceptions={cursor.exception_specification_kind.name}")
            words.append(f"symbol={cursor.mangled_name}")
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
                lines.append(f"base {canonical(child.type)} {child.access_specifier.name}")
            elif child.kind in FUNCTIONS and child.is_virtual_method():
                # The order of the virtual functions is the order of the slots that a host calls.
                self.follow(child.type)
                lines.append(f"virtual {child.spelling} {canonical(child.type)}")
        for field in type_.get_fields():
            self.follow(field.type)
            lines.append(f"field {field.spelling or '(unnamed)'} {canonical(field.type)} "
                         f"at bit {field.get_field_offsetof()}")
        return lines


def declared_members(record):
    """What a class declares. Clang shows nothing of a template's implicit instance, so there it
    is what the template declares."""
    members = list(record.get_children())
    template = cindex.conf.lib.clang_getSpecializedCursorTemplate(record)
    return members if members or template is None else list(template.get_children())


def view(index, headers, arguments):
    source = "".join(f"#include <{header}>\n" for header in headers)
    unit = index.parse(PROBE, ["-x", "c++", *arguments], unsaved_files=[(PROBE, source)])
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
    return lines + described.lines, described.named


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
    index = cindex.Index.create()
    # The compiler's own headers, such as <stddef.h>, are those of the host's compiler.
    common = ["-resource-dir", resources]

    hosts = {name: view(index, headers, common + extra + ["-I", folder])
             for name, extra in HOST_BUILDS.items()}
    if not any(count for _, count in hosts.values()):
        sys.exit(f"no class is defined in {folder}")
    agree = True
    for arguments in library_builds(options.compile_commands, options.objects):
        # The library's own folders come first, so that its copies of the headers are the ones read.
        library, _ = view(index, headers, common + arguments + ["-I", folder])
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
