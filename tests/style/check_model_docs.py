#!/usr/bin/env python3
"""The documents give the model rows' sizes, formats and licences the catalogue has.

Reads the catalogue's rows (src/models/model_catalog.cpp: name, engine, folder, kept size in MiB),
the checkpoints they are made from (src/models/hub_checkpoint_source.cpp: the files fetched, with
their lengths, and the format the program makes) and the licences of the model list
(src/models/stt_platform_catalog.cpp). Fails when the table under "Made from the maker's
checkpoint" in docs/FEATURES.md does not have one row for each catalogue row made from a
checkpoint, with the size fetched, the size kept, the format and the licence the code gives it;
when a model file of such a row is named in docs/ or the README with a size (`folder/file` (N GB)
that is not the size kept; or when a row's licence is not the licence of its engine's provider
(the provider row shows its engine's first row's licence).
Sizes are in GB of 10^9 bytes with two significant digits.
Usage: check_model_docs.py SOURCE_DIR
"""
import pathlib
import re
import sys

ROW = re.compile(r'^\s*\{"([^"]+)", "([^"]+)", "(?:[^"\\]|\\.)*", E::(\w+), "([^"]*)", S::(\w+), '
                 r'"[^"]*", (\d+),', re.M)
HUB_FILES = re.compile(r"constexpr PinnedHubFile (\w+)\[\] = \{(.*?)\n\};", re.S)
FILE_LENGTH = re.compile(r'\{"[^"]+", "[^"]+", (\d+),')
SOURCE = re.compile(r'\{\{"([^"]+)", "[^"]+",\s*(?:"[0-9a-f]+"|\w+),\s*(\w+)\},\s*"(\w+)"')
PAGE = re.compile(r'\{"([^"]+)", \{"[^"]*", "([^"]*)"\}\}')
CHECKPOINT_LICENCE = re.compile(r'hub_page\(hub->checkpoint\.repo_id\), "([^"]+)"')
TABLE = "Made from the maker's checkpoint"
SIZED_FILE = re.compile(r"`([^`/\s]+)/[^`\s]+` \((\d+(?:\.\d+)?) GB")


def gb(size_bytes):
    return f"{float(f'{size_bytes / 1e9:.2g}'):g} GB"


def catalogue(root):
    """Each row made from a checkpoint: name, engine, folder, kept, fetched, format, licence."""
    models = root / "src/models"
    rows = ROW.findall((models / "model_catalog.cpp").read_text())
    hub = (models / "hub_checkpoint_source.cpp").read_text()
    lengths = {name: sum(map(int, FILE_LENGTH.findall(body)))
               for name, body in HUB_FILES.findall(hub)}
    sources = {model: (lengths[files], made) for model, files, made in SOURCE.findall(hub)}
    platform = (models / "stt_platform_catalog.cpp").read_text()
    pages = dict(PAGE.findall(platform))
    checkpoint_licence = CHECKPOINT_LICENCE.search(platform)
    made = []
    first_of_engine = {}
    for model, name, engine, folder, kind, size_mb in rows:
        licence = pages.get(model, checkpoint_licence[1] if checkpoint_licence else "")
        first_of_engine.setdefault(engine, (name, pages.get(model, licence)))
        if kind != "HubCheckpoint" or model not in sources:
            continue
        fetched, form = sources[model]
        made.append({"model": name, "engine": engine, "folder": folder,
                     "kept": gb(int(size_mb) * 2**20), "fetched": gb(fetched),
                     "format": form, "licence": licence})
    return made, first_of_engine


def table_rows(text):
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("#") and TABLE in line),
                 None)
    if start is None:
        return None
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        cells = [cell.strip().strip("`") for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and len(cells) == 5 and not set(cells[0]) <= set("-") \
                and cells[0] != "model":
            rows.append(dict(zip(("model", "fetched", "kept", "format", "licence"), cells)))
    return rows


def problems(root):
    made, first_of_engine = catalogue(root)
    if not made:
        yield "src/models: no rows made from a checkpoint found; has the row syntax changed?"
        return
    features = (root / "docs/FEATURES.md").read_text()
    documented = table_rows(features)
    if documented is None:
        yield f'docs/FEATURES.md: no table under a heading "{TABLE}"'
        documented = []
    by_name = {row["model"]: row for row in documented}
    for row in made:
        doc = by_name.pop(row["model"], None)
        if doc is None:
            yield f"docs/FEATURES.md: {row['model']} is made from a checkpoint but not listed"
            continue
        for column in ("fetched", "kept", "format", "licence"):
            if doc[column] != row[column]:
                yield (f"docs/FEATURES.md: {row['model']} {column} is {doc[column]!r}, "
                       f"the catalogue's is {row[column]!r}")
        provider, licence = first_of_engine[row["engine"]]
        if licence != row["licence"]:
            yield (f"src/models: {row['model']} is {row['licence']} but its provider shows "
                   f"{licence}, the licence of {provider}")
    for name in sorted(by_name):
        yield f"docs/FEATURES.md: {name} is listed but not made from a checkpoint"
    kept = {row["folder"]: row for row in made}
    for page in [root / "README.md", *sorted((root / "docs").glob("*.md"))]:
        for folder, size in SIZED_FILE.findall(page.read_text()):
            row = kept.get(folder)
            if row and f"{float(size):g} GB" != row["kept"]:
                yield (f"{page.relative_to(root)}: {row['model']}'s file is said to be {size} GB, "
                       f"the catalogue keeps {row['kept']}")


def main(source):
    found = list(problems(pathlib.Path(source)))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
