"""Extracts a document for the Reader: reader_extract.py --path FILE.

Prints one JSON object (meta, thumbnail, text, pages) on standard output; failures go to
standard error with a non-zero exit status. Paragraphs of the text are separated by a blank
line, as the Reader stores them.
"""
import argparse
import base64
import html.parser
import json
import os
import sys


def pdf_document(path):
    import fitz
    document = fitz.open(path)
    if document.needs_pass:
        raise RuntimeError("the PDF is locked by a password")
    pages = []
    texts = []
    for number, page in enumerate(document):
        blocks = []
        for block in page.get_text("blocks"):
            x0, y0, x1, y1, text = block[0], block[1], block[2], block[3], block[4]
            if len(block) > 6 and block[6] != 0:
                continue  # an image block
            text = text.strip()
            if not text:
                continue
            blocks.append({"index": len(blocks), "text": text, "kind": "content",
                           "bbox": {"x0": x0, "y0": y0, "x1": x1, "y1": y1}})
            texts.append(text)
        pages.append({"index": number, "width": page.rect.width, "height": page.rect.height,
                      "blocks": blocks})
    thumbnail = None
    if document.page_count > 0:
        first = document[0]
        scale = 240.0 / max(first.rect.width, first.rect.height, 1.0)
        pixmap = first.get_pixmap(matrix=fitz.Matrix(scale, scale))
        thumbnail = {"mime_type": "image/png",
                     "base64": base64.b64encode(pixmap.tobytes("png")).decode("ascii")}
    return {"meta": {"engine": "pymupdf"}, "thumbnail": thumbnail, "text": "\n\n".join(texts),
            "pages": pages}


def docx_document(path):
    import docx
    document = docx.Document(path)
    paragraphs = [p.text.strip() for p in document.paragraphs if p.text.strip()]
    return {"meta": {"engine": "python-docx"}, "text": "\n\n".join(paragraphs)}


class _TextCollector(html.parser.HTMLParser):
    BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "br", "tr", "div", "section",
              "article", "blockquote"}
    SKIPPED = {"head", "style", "script", "svg", "math"}

    def __init__(self):
        super().__init__()
        self.paragraphs = []
        self.current = []
        self.skip = 0

    def flush(self):
        text = " ".join("".join(self.current).split())
        if text:
            self.paragraphs.append(text)
        self.current = []

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skip += 1
        elif tag in self.BLOCKS:
            self.flush()

    def handle_endtag(self, tag):
        if tag in self.SKIPPED:
            self.skip = max(0, self.skip - 1)
        elif tag in self.BLOCKS:
            self.flush()

    def handle_data(self, data):
        if not self.skip:
            self.current.append(data)


def epub_document(path):
    import ebooklib
    from ebooklib import epub
    book = epub.read_epub(path, options={"ignore_ncx": True})
    paragraphs = []
    for item_id, _ in book.spine:
        item = book.get_item_with_id(item_id)
        if item is None or item.get_type() != ebooklib.ITEM_DOCUMENT:
            continue
        collector = _TextCollector()
        collector.feed(item.get_content().decode("utf-8", "replace"))
        collector.flush()
        paragraphs.extend(collector.paragraphs)
    return {"meta": {"engine": "ebooklib"}, "text": "\n\n".join(paragraphs)}


def text_document(path):
    with open(path, "rb") as file:
        return {"text": file.read().decode("utf-8", "replace")}


READERS = {".pdf": pdf_document, ".docx": docx_document, ".epub": epub_document,
           ".txt": text_document, ".text": text_document, ".md": text_document,
           ".markdown": text_document}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--path", required=True)
    arguments = parser.parse_args()
    extension = os.path.splitext(arguments.path)[1].lower()
    reader = READERS.get(extension)
    if reader is None:
        print("Unsupported document type: %s" % extension, file=sys.stderr)
        return 2
    try:
        document = reader(arguments.path)
    except Exception as error:  # every failure is one line for the Reader
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    json.dump(document, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
