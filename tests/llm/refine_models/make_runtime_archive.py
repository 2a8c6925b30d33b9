#!/usr/bin/python3
"""Writes a gzip-compressed tar like a llama.cpp server release: make_runtime_archive.py OUT
LAYOUT SERVER, where LAYOUT is "folder" (llama-0c1e57098/llama-server), "flat" (llama-server at the
top), "link" (a link and a file written through it), "parent" (../x) or "absolute" (/abs)."""
import io
import sys
import tarfile


def add(archive, name, data, mode=0o600):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    archive.addfile(info, io.BytesIO(data))


def main():
    out, layout, server = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(server, "rb") as f:
        program = f.read()
    with tarfile.open(out, "w:gz") as archive:
        if layout == "folder":
            add(archive, "llama-0c1e57098/llama-server", program)
            add(archive, "llama-0c1e57098/libggml.so", b"lib", 0o644)
        elif layout == "flat":
            add(archive, "llama-server", program)
        elif layout == "link":
            link = tarfile.TarInfo("escape")
            link.type = tarfile.SYMTYPE
            link.linkname = "../../outside"
            archive.addfile(link)
            add(archive, "escape/llama-server", program)
        elif layout == "parent":
            add(archive, "../x", b"x")
            add(archive, "llama-server", program)
        elif layout == "absolute":
            add(archive, "/tmp/wim-dax-abs-x", b"x")
            add(archive, "llama-server", program)


main()
