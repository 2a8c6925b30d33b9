#!/usr/bin/env bash
# Regenerates every hash lock of the project's Python environments from its requirements file
# beside it (NAME.in -> NAME.lock), with Debian's Python as the environments use it.
set -euo pipefail
cd "$(dirname "$0")/.."
for requirements in resources/python/locks/*.in tests/support/python/*.in bench/*/*/*/python/*.in; do
    lock="${requirements%.in}.lock"
    echo "[locks] ${lock}"
    /usr/bin/python3 scripts/python-lock.py "$requirements" "$lock"
done
