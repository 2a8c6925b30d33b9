#!/usr/bin/python3
"""Files of a model hub repository at a pinned revision, each checked against its SHA-256.

Test support only. Usage:
  hub_fetch.py --repo nvidia/NAME --revision REV --downloads DIR FILE=SHA256 ...
prints the folder that holds the files.
"""

import argparse
import hashlib
import os
import sys
import urllib.request


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def fetch(repo, revision, filename, sha256, folder):
    """The file from the hub at the pinned revision, kept in `folder` once its digest is right."""
    path = os.path.join(folder, repo.replace("/", "--"), revision, filename)
    if os.path.exists(path) and sha256_of(path) == sha256:
        return path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    endpoint = os.environ.get("HF_ENDPOINT", "https://huggingface.co").rstrip("/")
    url = "%s/%s/resolve/%s/%s" % (endpoint, repo, revision, filename)
    timeout = float(os.environ.get("HF_HUB_DOWNLOAD_TIMEOUT", "60"))
    partial = "%s.%d.partial" % (path, os.getpid())
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer, open(partial, "wb") as out:
            while chunk := answer.read(1 << 20):
                out.write(chunk)
        got = sha256_of(partial)
        if got != sha256:
            sys.exit("%s has SHA-256 %s, not the pinned %s." % (url, got, sha256))
        os.replace(partial, path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    parser.add_argument("--revision", required=True)
    parser.add_argument("--downloads", required=True, help="folder that keeps the hub's files")
    parser.add_argument("files", nargs="+", help="FILE=SHA256")
    args = parser.parse_args()
    for item in args.files:
        name, sha256 = item.split("=", 1)
        path = fetch(args.repo, args.revision, name, sha256, args.downloads)
    print(os.path.dirname(path))


if __name__ == "__main__":
    main()
