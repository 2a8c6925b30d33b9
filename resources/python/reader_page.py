"""Renders one PDF page for the Reader: reader_page.py --path FILE --page N --scale S.

Prints one JSON object (index, width, height, scale, image, words) on standard output. The page
size and the word boxes are in PDF points whatever the scale; only the image follows the scale.
Failures go to standard error with exit status 1.
"""
import argparse
import base64
import json
import sys


MISSING_FITZ = ("The Reader needs the Python module 'fitz' (Debian package python3-fitz) to show "
                "pages.")


def render(path, index, scale):
    try:
        import fitz
    except ImportError:
        raise RuntimeError(MISSING_FITZ) from None
    document = fitz.open(path)
    if document.needs_pass:
        raise RuntimeError("the PDF is locked by a password")
    if index < 0 or index >= document.page_count:
        raise RuntimeError(
            "page {} is out of range (the document has {})".format(index, document.page_count))
    page = document[index]
    pixmap = page.get_pixmap(matrix=fitz.Matrix(scale, scale))
    words = [
        {"text": word[4], "x0": word[0], "y0": word[1], "x1": word[2], "y1": word[3]}
        for word in page.get_text("words")
        if word[4].strip()
    ]
    return {
        "index": index,
        "width": page.rect.width,
        "height": page.rect.height,
        "scale": scale,
        "image": {
            "mime_type": "image/png",
            "base64": base64.b64encode(pixmap.tobytes("png")).decode("ascii"),
        },
        "words": words,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--path", required=True)
    parser.add_argument("--page", type=int, required=True)
    parser.add_argument("--scale", type=float, required=True)
    arguments = parser.parse_args()
    try:
        page = render(arguments.path, arguments.page, arguments.scale)
    except Exception as error:  # every failure is reported the same way
        sys.stderr.write("{}\n".format(error))
        return 1
    json.dump(page, sys.stdout, separators=(",", ":"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
