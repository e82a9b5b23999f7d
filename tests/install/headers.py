"""What the scripts beside this one need of clang: a folder's headers compiled together, and the
file that each node of clang's syntax tree comes from."""

import os
import subprocess
import sys


def compile_headers(clang, headers, arguments, extra, after=""):
    """Clang's output for a source that includes every one of `headers`, then holds `after`."""
    source = "".join(f"#include <{header}>\n" for header in headers) + after
    result = subprocess.run(
        [clang, "-std=c++17", "-x", "c++", "-fsyntax-only", *arguments, *extra, "-"],
        input=source, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{clang} failed on the headers:\n{result.stderr[:4000]}")
    return result.stdout


def syntax_tree_arguments():
    return ["-Xclang", "-ast-dump=json"]


class FileFollower:
    """Knows the file of the node last seen. The dump names a file only where it changes, in the
    order of the nodes, so every node must be shown to follow() in that order."""

    def __init__(self):
        self.file = None

    def follow(self, node):
        places = [node.get("loc", {})]
        places += [node.get("range", {}).get(end, {}) for end in ("begin", "end")]
        for place in places:
            for part in (place, place.get("spellingLoc", {}), place.get("expansionLoc", {})):
                if "file" in part:
                    self.file = os.path.realpath(part["file"])
