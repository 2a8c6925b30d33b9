#!/usr/bin/env python3
"""The README stays a user's page, and the pages of docs/ link where they say.

Fails when README.md is longer than 250 lines, or when a relative link of README.md or of a
docs/*.md page names a file that does not exist or a heading its page does not have (the
anchor as the repository's host makes it: lower case, punctuation dropped, spaces as hyphens).
Usage: check_docs.py SOURCE_DIR
"""
import pathlib
import re
import sys

README_LINES = 250
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} (.+)$")


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    return {anchor(m.group(1)) for m in map(HEADING.match, page.read_text().splitlines()) if m}


def broken_links(page):
    for number, line in enumerate(page.read_text().splitlines(), 1):
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue  # an address outside the repository
            path, _, fragment = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            if not linked.exists():
                yield f"{page.name}:{number}: {target}: no such file"
            elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                yield f"{page.name}:{number}: {target}: no such heading in {linked.name}"


def main(source):
    root = pathlib.Path(source)
    readme = root / "README.md"
    problems = []
    length = len(readme.read_text().splitlines())
    if length > README_LINES:
        problems.append(f"README.md: {length} lines, more than {README_LINES}")
    for page in [readme, *sorted((root / "docs").glob("*.md"))]:
        problems.extend(broken_links(page))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
