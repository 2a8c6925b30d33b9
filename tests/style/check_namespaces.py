#!/usr/bin/env python3
"""Every file of src/ puts its code in the namespace of its folder.

A file in src/a/b/c is at home in wim_dax::a, wim_dax::a::b, wim_dax::a::b::c or below that
(a part may add to its folder's name: `json_read` in json/); a folder of platform/ may leave
out `platform` unless its name is also a folder of src/ (the two would share one namespace).
Blocks that only declare names ahead (`class X;`) and record descriptions specialised in
wim_dax::bindings (or their members defined) are not a file's home. Prints the folder ->
namespace table and every file that is not at home; fails when there is one.
Usage: check_namespaces.py SOURCE_DIR
"""
import collections
import pathlib
import re
import sys

OPENING = re.compile(r"^namespace (wim_dax(?:::\w+)*) \{")
SPECIALISED_MEMBER = re.compile(r"\w+<[^<>]*>::\w+\(")
AHEAD = re.compile(r"^\s*((class|struct|enum class|enum) \w+( : [\w:]+)?;|//.*)?\s*$")


def blocks(lines):
    """(namespace, body lines) of each block opened at the start of a line."""
    for index, line in enumerate(lines):
        match = OPENING.match(line)
        if not match:
            continue
        body = []
        for inner in lines[index + 1:]:
            if inner.startswith("}"):
                break
            body.append(inner)
        yield match.group(1), body


def is_home(namespace, body):
    if all(AHEAD.match(line) for line in body):
        return False
    if namespace == "wim_dax::bindings" and any(
            "template <>" in line or SPECIALISED_MEMBER.search(line) for line in body):
        return False
    return True


def accepted(namespace, folder, top_folders):
    parts = namespace.split("::")[1:]
    paths = [folder]
    if folder[0] == "platform" and len(folder) > 1 and folder[1] not in top_folders:
        paths.append(folder[1:])
    def names(part, folder_part):
        return part == folder_part or part.startswith(folder_part + "_")

    return bool(parts) and any(
        all(names(part, folder_part) for part, folder_part in zip(parts, path)) for path in paths)


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    top_folders = {entry.name for entry in src.iterdir() if entry.is_dir()}
    table = collections.defaultdict(set)
    strays = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        folder = list(file.parent.relative_to(src).parts)
        lines = file.read_text(errors="replace").splitlines()
        for namespace, body in blocks(lines):
            if not is_home(namespace, body):
                continue
            table["/".join(folder)].add(namespace)
            if not accepted(namespace, folder, top_folders):
                strays.append(f"  {file.relative_to(src)}: {namespace}")
    for folder in sorted(table):
        print(f"{folder} -> {', '.join(sorted(table[folder]))}")
    if strays:
        print("Files whose namespace is not their folder's:")
        print("\n".join(strays))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
