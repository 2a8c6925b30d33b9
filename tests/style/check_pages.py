#!/usr/bin/env python3
"""The pages of ui/ pass ESLint and follow Prettier, both as ui/ pins them.

First the whole of ui/ is checked as `npm run lint` and `npm run format:check` would; then a
table of probe files, written to a folder inside ui/ so that its configuration applies, shows
that each check still fails on a fault of its kind (a hook called in a condition, an effect that
leaves out what it reads, an unformatted line) and passes on a tidy copy of a real page file.
Usage: check_pages.py UI_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

CONDITIONAL_HOOK = """import { useEffect } from "react";

export function Probe({ shown }: { shown: boolean }) {
  if (shown) {
    useEffect(() => {});
  }
  return null;
}
"""

MISSING_DEPENDENCY = """import { useEffect, useState } from "react";

export function Probe({ id }: { id: string }) {
  const [text, setText] = useState("");
  useEffect(() => setText(id), []);
  return <p>{text}</p>;
}
"""

# The page file whose copies the format probes start from.
TIDY_PAGE = "src/lib/useShellList.ts"


def tool(ui, name):
    return str(ui / "node_modules" / ".bin" / name)


def run(ui, command):
    done = subprocess.run(command, cwd=ui, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def eslint(ui, paths):
    return run(ui, [tool(ui, "eslint"), "--max-warnings", "0", *paths])


def prettier(ui, paths):
    return run(ui, [tool(ui, "prettier"), "--check", *paths])


def probe_cases(ui):
    """(name, file name, text, check, what a failure must name; None when it must pass)."""
    page = (ui / TIDY_PAGE).read_text()
    return [
        ("a hook called in a condition", "conditional.tsx", CONDITIONAL_HOOK, eslint, "react-hooks/rules-of-hooks"),
        ("an effect missing a dependency", "dependency.tsx", MISSING_DEPENDENCY, eslint, "react-hooks/exhaustive-deps"),
        ("an unformatted line", "unformatted.ts", page + "export const probe = {a:1};\n", prettier, "unformatted.ts"),
        ("a tidy page file, linted", "tidy.ts", page, eslint, None),
        ("a tidy page file, formatted", "tidy.ts", page, prettier, None),
    ]


def check_probes(ui):
    failures = []
    probes = pathlib.Path(tempfile.mkdtemp(prefix="style-probe-", dir=ui))
    try:
        for name, file_name, text, check, named in probe_cases(ui):
            path = probes / file_name
            path.write_text(text)
            status, output = check(ui, [str(path.relative_to(ui))])
            if named is None and status != 0:
                failures.append(f"{check.__name__} refuses {name}:\n{output}")
            if named is not None and (status == 0 or named not in output):
                failures.append(f"{check.__name__} does not refuse {name} naming {named}:\n{output}")
    finally:
        shutil.rmtree(probes)
    return failures


def main():
    ui = pathlib.Path(sys.argv[1]).resolve()
    if not (ui / "node_modules" / ".bin" / "eslint").exists():
        sys.exit("The pages' packages are not installed (run scripts/setup.sh).")
    failures = []
    status, output = eslint(ui, ["."])
    if status != 0:
        failures.append(f"ESLint finds faults in the pages:\n{output}")
    status, output = prettier(ui, ["."])
    if status != 0:
        failures.append(f"These page files do not follow Prettier (run scripts/format.sh):\n{output}")
    failures += check_probes(ui)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
