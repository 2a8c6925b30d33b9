"""Writes a page folder unlike the placeholder pages, for the asset table tests: nested pages,
an empty script, a large script, binary files with NUL bytes, incompressible bytes and a file
name with a space and a non-ASCII letter."""

import pathlib
import random
import sys


def write(root, relative, data):
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode())


def large_script(rng):
    lines = [f"export const table{i} = [{', '.join(str(rng.randrange(10**6)) for _ in range(12))}];"
             for i in range(10000)]
    return "\n".join(lines) + "\n"


def main():
    root = pathlib.Path(sys.argv[1])
    rng = random.Random(38)
    write(root, "index.html",
          '<!doctype html>\n<html><head><style nonce="__WIM_DAX_STYLE_NONCE__">p{}</style>\n'
          '<script type="module" src="/assets/app-3f9a.js"></script></head>'
          '<body><p>second</p></body></html>\n')
    write(root, "src/deep/nested/index.html", "<!doctype html><html><body>nested</body></html>\n")
    write(root, "assets/app-3f9a.js", large_script(rng))
    write(root, "assets/empty.js", "")
    write(root, "assets/module.mjs", "export default 'caf\u00e9 \u2603';\n")
    write(root, "assets/with space \u00e9.css", "body { margin: 0 }\n")
    write(root, "assets/pixel.webp", b"RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x00")
    write(root, "assets/noise.bin", rng.randbytes(300 * 1024))


if __name__ == "__main__":
    main()
