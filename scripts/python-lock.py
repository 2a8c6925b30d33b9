#!/usr/bin/python3
"""Writes a hash lock for a Python environment: every package, direct and transitive, pinned to
one version with the SHA-256 of the file pip installs on this machine (Debian's Python, x86-64).

    scripts/python-lock.py REQUIREMENTS.in LOCK.txt

The lock installs with `pip install --require-hashes --only-binary :all: -r LOCK.txt`.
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
                        "--dry-run", "--ignore-installed", "--only-binary", ":all:",
                        "--report", report, "-r", requirements], check=True)
        with open(report, encoding="utf-8") as f:
            return json.load(f)["install"]


def lock_lines(installs):
    lines = []
    for item in sorted(installs, key=lambda i: i["metadata"]["name"].lower()):
        hashes = item["download_info"].get("archive_info", {}).get("hashes", {})
        if "sha256" not in hashes:
            sys.exit("pip gave no SHA-256 for %s." % item["metadata"]["name"])
        lines.append("%s==%s \\\n    --hash=sha256:%s" % (
            item["metadata"]["name"].lower(), item["metadata"]["version"], hashes["sha256"]))
    return lines


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    source, lock = sys.argv[1:]
    header = ["# Made by scripts/python-lock.py from %s; do not edit." % os.path.basename(source)]
    with open(lock, "w", encoding="utf-8") as f:
        f.write("\n".join(header + lock_lines(resolve(source))) + "\n")


if __name__ == "__main__":
    main()
