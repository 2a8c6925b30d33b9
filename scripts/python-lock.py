#!/usr/bin/python3
"""Writes a hash lock for a Python environment: every package, direct and transitive, pinned to
one version with the SHA-256 of the file pip installs on this machine (Debian's Python, x86-64).

    scripts/python-lock.py REQUIREMENTS.in LOCK.txt

Wheels are chosen wherever one exists; a package published only as source is locked to its
source archive and named in the lock's header. The lock installs with
`pip install --require-hashes -r LOCK.txt`.
"""

import json
import os
import subprocess
import sys
import tempfile


def resolve(requirements):
    with tempfile.TemporaryDirectory() as venv:
        subprocess.run([sys.executable, "-m", "venv", venv], check=True)
        report = os.path.join(venv, "report.json")
        subprocess.run([os.path.join(venv, "bin", "python"), "-m", "pip", "install", "--quiet",
                        "--dry-run", "--ignore-installed", "--prefer-binary",
                        "--report", report, "-r", requirements], check=True)
        with open(report, encoding="utf-8") as f:
            return json.load(f)["install"]


def name_of(item):
    return item["metadata"]["name"].lower()


def lock_lines(installs):
    lines = []
    for item in sorted(installs, key=name_of):
        hashes = item["download_info"].get("archive_info", {}).get("hashes", {})
        if "sha256" not in hashes:
            sys.exit("pip gave no SHA-256 for %s." % name_of(item))
        lines.append("%s==%s \\\n    --hash=sha256:%s" % (
            name_of(item), item["metadata"]["version"], hashes["sha256"]))
    return lines


def from_source(installs):
    return sorted(name_of(item) for item in installs
                  if not item["download_info"]["url"].endswith(".whl"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    source, lock = sys.argv[1:]
    installs = resolve(source)
    header = ["# Made by scripts/python-lock.py from %s; do not edit." % os.path.basename(source)]
    built = from_source(installs)
    if built:
        header.append("# Built from source on install: %s." % ", ".join(built))
    with open(lock, "w", encoding="utf-8") as f:
        f.write("\n".join(header + lock_lines(installs)) + "\n")


if __name__ == "__main__":
    main()
