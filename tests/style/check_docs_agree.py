#!/usr/bin/env python3
"""The documents name what the code has.

Fails when the routes of docs/LOCAL_API.md (every `METHOD /path` of the table under "## Routes")
are not exactly the rows of src/http_api/route_table.cpp, when the table of folders of
docs/ARCHITECTURE.md does not name every folder of src/ and no other (a row's first cell is a folder of src/, the folders of
its second cell are relative to it), when a `src/...` path of that page does not exist, or when
a log target its "## Log targets" section names is no prefix of a target of src/, or when a
`sonquill::` target of src/stt/engines/ is not named there.
Usage: check_docs_agree.py SOURCE_DIR
"""
import collections
import pathlib
import re
import sys

ROUTE_ROW = re.compile(r'\.method\s*=\s*Method::(\w+),\s*\.path\s*=\s*"([^"]+)"')
DOC_ROUTE = re.compile(r"`(GET|HEAD|POST|PUT|PATCH|DELETE) (/[^`\s]*)`")
CODE = re.compile(r"`([^`]+)`")
FOLDER = re.compile(r"^[a-z0-9_]+(/[a-z0-9_]+)*/$")
SRC_PATH = re.compile(r"`(src/[^`\s*{}<]+)`")
LOG_TARGET = re.compile(r"^[a-z_]+(::[a-z_]+)+(::)?$")
STRING = re.compile(r'"([a-z_]+(?:::[a-z_]+)+)"')
FOLDER_TABLE = "What each folder of `src/` holds"
ENGINE_TARGETS = "sonquill::"


def section(text, heading):
    """The lines from a heading to the next heading of its level or above."""
    lines = text.splitlines()
    level = heading.split(" ")[0]
    start = lines.index(heading)
    end = next((i for i in range(start + 1, len(lines))
                if re.match(rf"^#{{1,{len(level)}}} ", lines[i])), len(lines))
    return lines[start + 1:end]


def multiset_problems(what, documented, actual, where):
    documented, actual = collections.Counter(documented), collections.Counter(actual)
    for item in sorted(actual - documented):
        yield f"{where}: {what} {item} is in the code but not listed"
    for item in sorted(documented - actual):
        yield f"{where}: {what} {item} is listed but not in the code"


def route_problems(root):
    table = (root / "src/http_api/route_table.cpp").read_text()
    actual = [f"{method.upper()} {path}" for method, path in ROUTE_ROW.findall(table)]
    if not actual:
        yield "src/http_api/route_table.cpp: no rows found; has the row syntax changed?"
    lines = section((root / "docs/LOCAL_API.md").read_text(), "## Routes")
    rows = [line for line in lines if line.startswith("|")]
    documented = [f"{m} {p}" for line in rows for m, p in DOC_ROUTE.findall(line)]
    yield from multiset_problems("route", documented, actual, "docs/LOCAL_API.md")


def table_folders(text):
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(FOLDER_TABLE))
    folders = []
    for line in lines[start + 1:]:
        if folders and not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        own = CODE.findall(cells[0])
        folders.extend(own)
        if len(own) == 1:
            folders.extend(own[0] + name for name in CODE.findall(cells[1]) if FOLDER.match(name))
    return [folder.rstrip("/") for folder in folders]


def folder_problems(root):
    text = (root / "docs/ARCHITECTURE.md").read_text()
    src = root / "src"
    actual = [str(p.relative_to(src)) for p in sorted(src.rglob("*")) if p.is_dir()]
    yield from multiset_problems("folder", table_folders(text), actual, "docs/ARCHITECTURE.md")
    for path in sorted(set(SRC_PATH.findall(text))):
        if not any(root.glob(path.rstrip("/"))):
            yield f"docs/ARCHITECTURE.md: {path} does not exist"


def targets_of(folder):
    targets = set()
    for source in folder.rglob("*.[ch]*"):
        targets.update(STRING.findall(source.read_text(errors="replace")))
    return targets


def log_target_problems(root):
    lines = section((root / "docs/ARCHITECTURE.md").read_text(), "## Log targets")
    named = {name for line in lines for name in CODE.findall(line) if LOG_TARGET.match(name)}
    targets = targets_of(root / "src")
    for name in sorted(named):
        if not any(target.startswith(name) for target in targets):
            yield f"docs/ARCHITECTURE.md: no log target of src/ begins with {name}"
    # The engines log under names unlike their folders', so each is named, or WIM_DAX_LOG
    # cannot be pointed at it.
    engines = {t for t in targets_of(root / "src/stt/engines") if t.startswith(ENGINE_TARGETS)}
    for target in sorted(engines - named):
        yield f"docs/ARCHITECTURE.md: the engines' log target {target} is not named"


def main(source):
    root = pathlib.Path(source)
    problems = [*route_problems(root), *folder_problems(root), *log_target_problems(root)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
