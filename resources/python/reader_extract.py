"""Extracts a document for the Reader: reader_extract.py --path FILE [--name NAME].

Prints one JSON object (meta, thumbnail, text, pages) on standard output, meta holding the
engine and, for a book whose package names one, its title; failures go to
standard error with a non-zero exit status. Paragraphs of the text are separated by a blank
line, as the Reader stores them. Markdown, DOCX and EPUB come as one page of blocks whose kind
marks their structure: "heading", "list_item" or "content", and in an EPUB "chapter" for the
first block of each book part; the Reader opens its sections at them. A PDF's blocks are its
printed paragraphs, their lines joined, a block set larger than the running text or short and
all in bold marked "heading". A table's row is one block of its cells apart, in a DOCX each cell's
paragraph one. A PDF's thumbnail is its first page, an EPUB's the cover its package names.
"""
import argparse
import base64
import html.parser
import json
import os
import re
import sys

# The Debian package of each module a reader needs, for the message when it is missing.
PACKAGES = {"fitz": "python3-fitz", "docx": "python3-docx", "ebooklib": "python3-ebooklib"}


class MissingModule(Exception):
    def __init__(self, module, purpose):
        super().__init__("The Reader needs the Python module '%s' (Debian package %s) to %s." %
                         (module, PACKAGES[module], purpose))


def need(module, purpose):
    try:
        return __import__(module)
    except ImportError:
        raise MissingModule(module, purpose) from None


def joined_lines(lines):
    """The lines of one paragraph as one line: a word broken by a hyphen at a line end is
    whole again, other lines meet at a space."""
    text = ""
    for line in lines:
        if (text.endswith("-") and not text.endswith("--") and text[-2:-1].isalpha() and
                line[:1].islower()):
            text = text[:-1] + line
        else:
            text = text + " " + line if text else line
    return text


def pdf_text_blocks(page):
    """The (text, bbox, spans) of each text block of a page, its lines joined."""
    blocks = []
    for block in page.get_text("dict")["blocks"]:
        if block.get("type", 0) != 0:
            continue  # an image block
        lines = []
        spans = []
        for line in block["lines"]:
            kept = [span for span in line["spans"] if span["text"].strip()]
            text = " ".join("".join(span["text"] for span in line["spans"]).split())
            if text:
                lines.append(text)
                spans.extend(kept)
        if lines:
            blocks.append((joined_lines(lines), block["bbox"], spans))
    return blocks


BOLD = 16  # the bold flag of a span


def body_size(pages):
    """The font size that carries the most characters: the size of the running text."""
    sizes = {}
    for blocks in pages:
        for _, _, spans in blocks:
            for span in spans:
                size = round(span["size"], 1)
                sizes[size] = sizes.get(size, 0) + len(span["text"])
    return max(sizes, key=sizes.get) if sizes else 0


def pdf_kind(text, spans, body):
    """A block set larger than the running text, or a short one all in bold, is a heading."""
    larger = all(span["size"] >= body * 1.15 for span in spans)
    bold = all(span["flags"] & BOLD for span in spans)
    return "heading" if larger or (bold and len(text.split()) <= 12) else "content"


def pdf_document(path):
    fitz = need("fitz", "read PDF files")
    # Told, not guessed from the name: the path may be an inherited descriptor.
    document = fitz.open(path, filetype="pdf")
    if document.needs_pass:
        raise RuntimeError("the PDF is locked by a password")
    pages = [(page, pdf_text_blocks(page)) for page in document]
    body = body_size(blocks for _, blocks in pages)
    texts = []
    written = []
    for number, (page, blocks) in enumerate(pages):
        kept = []
        for text, (x0, y0, x1, y1), spans in blocks:
            kept.append({"index": len(kept), "text": text, "kind": pdf_kind(text, spans, body),
                         "bbox": {"x0": x0, "y0": y0, "x1": x1, "y1": y1}})
            texts.append(text)
        written.append({"index": number, "width": page.rect.width, "height": page.rect.height,
                        "blocks": kept})
    thumbnail = None
    if document.page_count > 0:
        first = document[0]
        scale = 240.0 / max(first.rect.width, first.rect.height, 1.0)
        pixmap = first.get_pixmap(matrix=fitz.Matrix(scale, scale))
        thumbnail = {"mime_type": "image/png",
                     "base64": base64.b64encode(pixmap.tobytes("png")).decode("ascii")}
    return {"meta": {"engine": "pymupdf"}, "thumbnail": thumbnail, "text": "\n\n".join(texts),
            "pages": written}


def structured(engine, blocks):
    """The document of (kind, text) blocks in reading order, as one page."""
    kept = [(kind, text.strip()) for kind, text in blocks if text.strip()]
    page = {"index": 0, "blocks": [{"index": index, "text": text, "kind": kind}
                                   for index, (kind, text) in enumerate(kept)]}
    return {"meta": {"engine": engine}, "text": "\n\n".join(text for _, text in kept),
            "pages": [page]}


DOCX_HEADING = re.compile(r"(heading \d|title)$", re.IGNORECASE)


def docx_kind(paragraph):
    name = paragraph.style.name if paragraph.style is not None else ""
    if DOCX_HEADING.match(name or ""):
        return "heading"
    numbered = paragraph._p.pPr is not None and paragraph._p.pPr.numPr is not None
    if numbered or (name or "").lower().startswith("list"):
        return "list_item"
    return "content"


def docx_blocks(element, parent):
    """The (kind, text) of each paragraph in a body or a table cell, in reading order: a table's
    cells row by row, each of their paragraphs a block of its own."""
    from docx.oxml.ns import qn
    from docx.text.paragraph import Paragraph
    blocks = []
    for child in element.iterchildren():
        if child.tag == qn("w:p"):
            paragraph = Paragraph(child, parent)
            blocks.append((docx_kind(paragraph), paragraph.text))
        elif child.tag == qn("w:tbl"):
            for row in child.iterchildren(qn("w:tr")):
                for cell in row.iterchildren(qn("w:tc")):
                    blocks.extend(docx_blocks(cell, parent))
        elif child.tag in (qn("w:sdt"), qn("w:sdtContent")):
            blocks.extend(docx_blocks(child, parent))  # a content control around paragraphs
    return blocks


def docx_document(path):
    docx = need("docx", "read DOCX files")
    document = docx.Document(path)
    return structured("python-docx", docx_blocks(document.element.body, document))


class _TextCollector(html.parser.HTMLParser):
    """The (kind, text) blocks of one XHTML document."""
    BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "br", "tr", "div", "section",
              "article", "blockquote"}
    HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"}
    CELLS = {"td", "th"}  # not blocks: a row's cells share its line, apart
    SKIPPED = {"head", "style", "script", "svg", "math"}

    def __init__(self):
        super().__init__()
        self.blocks = []
        self.current = []
        self.open = []  # the headings and list items around the text
        self.skip = 0

    def kind(self):
        if any(tag in self.HEADINGS for tag in self.open):
            return "heading"
        return "list_item" if "li" in self.open else "content"

    def flush(self):
        text = " ".join("".join(self.current).split())
        if text:
            self.blocks.append((self.kind(), text))
        self.current = []

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skip += 1
        elif tag in self.BLOCKS:
            self.flush()
        elif tag in self.CELLS:
            self.current.append(" ")
        if tag in self.HEADINGS or tag == "li":
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in self.SKIPPED:
            self.skip = max(0, self.skip - 1)
        elif tag in self.BLOCKS:
            self.flush()
        elif tag in self.CELLS:
            self.current.append(" ")
        if tag in self.open:
            del self.open[len(self.open) - 1 - self.open[::-1].index(tag)]

    def handle_data(self, data):
        if not self.skip:
            self.current.append(data)


def epub_cover(ebooklib, book):
    """The image the package names as the book's cover, by a meta element or by the manifest's
    cover-image property, as a thumbnail; none when it names none."""
    named = [attributes.get("content") for _, attributes in book.get_metadata("OPF", "cover")]
    candidates = [book.get_item_with_id(item_id) for item_id in named if item_id]
    candidates += list(book.get_items_of_type(ebooklib.ITEM_COVER))
    for item in candidates:
        media_type = getattr(item, "media_type", "") or ""
        if item is not None and media_type.startswith("image/") and item.get_content():
            return {"mime_type": media_type,
                    "base64": base64.b64encode(item.get_content()).decode("ascii")}
    return None


def epub_document(path):
    ebooklib = need("ebooklib", "read EPUB files")
    from ebooklib import epub
    book = epub.read_epub(path, options={"ignore_ncx": True})
    blocks = []
    for item_id, _ in book.spine:
        item = book.get_item_with_id(item_id)
        # The table of contents is the book's own index, not text to read.
        if (item is None or item.get_type() != ebooklib.ITEM_DOCUMENT or
                isinstance(item, epub.EpubNav)):
            continue
        collector = _TextCollector()
        collector.feed(item.get_content().decode("utf-8", "replace"))
        collector.flush()
        for number, (kind, text) in enumerate(collector.blocks):
            blocks.append(("chapter" if number == 0 else kind, text))
    document = structured("ebooklib", blocks)
    document["thumbnail"] = epub_cover(ebooklib, book)
    titles = [value for value, _ in book.get_metadata("DC", "title") if (value or "").strip()]
    if titles:
        document["meta"]["title"] = titles[0]
    return document


MD_HEADING = re.compile(r" {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
MD_UNDERLINE = re.compile(r" {0,3}(=+|-+)[ \t]*$")
MD_RULE = re.compile(r" {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$")
MD_ITEM = re.compile(r"([ \t]*)([-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?(.*)$")
MD_FENCE = re.compile(r" {0,3}(`{3,}|~{3,})")
MD_QUOTE = re.compile(r" {0,3}>[ \t]?")
MD_CODE = re.compile(r"(`+)(.+?)\1")
MD_ESCAPE = re.compile(r"\\([!-/:-@\[-`{-~])")
MD_INLINE = [
    (re.compile(r"!\[([^\]]*)\]\([^)]*\)"), r"\1"),  # an image reads as its description
    (re.compile(r"\[([^\]]+)\]\([^)]*\)"), r"\1"),
    (re.compile(r"\[([^\]]+)\]\[[^\]]*\]"), r"\1"),
    (re.compile(r"<((?:https?|mailto):[^>\s]+)>"), r"\1"),
    (re.compile(r"</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>"), ""),
    (re.compile(r"(\*\*|__)(?=\S)(.+?)(?<=\S)\1"), r"\2"),
    (re.compile(r"(?<![\w*])\*(?=[^\s*])(.+?)(?<=[^\s*])\*(?![\w*])"), r"\1"),
    (re.compile(r"(?<![\w_])_(?=[^\s_])(.+?)(?<=[^\s_])_(?![\w_])"), r"\1"),
    (re.compile(r"~~(?=\S)(.+?)(?<=\S)~~"), r"\1"),
]


def markdown_inline(text):
    """The words of a Markdown line without its markup; code spans stay as written."""
    text = MD_ESCAPE.sub(lambda m: chr(0xE000 + ord(m.group(1))), text)
    pieces = []
    at = 0
    for code in MD_CODE.finditer(text):
        pieces.append(markdown_markup_removed(text[at:code.start()]))
        pieces.append(code.group(2).strip())
        at = code.end()
    pieces.append(markdown_markup_removed(text[at:]))
    return re.sub("[\uE000-\uE07F]", lambda m: chr(ord(m.group(0)) - 0xE000), "".join(pieces))


def markdown_markup_removed(text):
    for pattern, replacement in MD_INLINE:
        text = pattern.sub(replacement, text)
    return text


def markdown_blocks(source):
    """The (kind, text) blocks of a Markdown text, in order."""
    blocks = []
    lines = []  # the lines of the open paragraph or list item
    kind = "content"
    fence = None

    def close():
        nonlocal lines, kind
        if lines:
            text = "\n".join(line.strip() for line in lines)
            blocks.append((kind, text if kind == "code" else markdown_inline(text)))
        lines, kind = [], "content"

    for raw in source.splitlines():
        if fence is not None:
            if raw.strip().startswith(fence):
                fence = None
                close()
            else:
                lines.append(raw)
            continue
        quoted = MD_QUOTE.match(raw)
        line = raw[quoted.end():] if quoted else raw
        opening = MD_FENCE.match(line)
        if opening:
            close()
            fence, kind = opening.group(1), "code"
            continue
        if not line.strip():
            close()
            continue
        heading = MD_HEADING.match(line)
        if heading:
            close()
            lines, kind = [heading.group(2) or ""], "heading"
            close()
            continue
        if lines and kind == "content" and MD_UNDERLINE.match(line):
            kind = "heading"
            close()
            continue
        if MD_RULE.match(line):
            close()
            continue
        item = MD_ITEM.match(line)
        if item:
            close()
            marker = item.group(2)
            ordered = marker[0].isdigit()
            lines, kind = [(marker + " " if ordered else "") + item.group(3)], "list_item"
            continue
        lines.append(line)
    close()
    return [("content" if kind == "code" else kind, text) for kind, text in blocks]


def markdown_document(path):
    with open(path, "rb") as file:
        return structured("markdown", markdown_blocks(file.read().decode("utf-8", "replace")))


def text_document(path):
    with open(path, "rb") as file:
        return {"text": file.read().decode("utf-8", "replace")}


# The exit status that tells the Reader a document needed more memory than the helper has.
OUT_OF_MEMORY = 3
ALLOCATION_FAILED = re.compile(r"\b(?:m|re|c)alloc\b.*\bfailed\b")


def out_of_memory(error):
    """Python's own failure to allocate, or the PDF library's, which it raises as RuntimeError."""
    return isinstance(error, MemoryError) or (
        isinstance(error, RuntimeError) and ALLOCATION_FAILED.search(str(error)) is not None)


READERS = {".pdf": pdf_document, ".docx": docx_document, ".epub": epub_document,
           ".txt": text_document, ".text": text_document, ".md": markdown_document,
           ".markdown": markdown_document}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--path", required=True)
    # The file's own name when --path reaches it some other way (an inherited descriptor).
    parser.add_argument("--name")
    arguments = parser.parse_args()
    extension = os.path.splitext(arguments.name or arguments.path)[1].lower()
    reader = READERS.get(extension)
    if reader is None:
        print("Unsupported document type: %s" % extension, file=sys.stderr)
        return 2
    try:
        document = reader(arguments.path)
    except MissingModule as error:
        print(error, file=sys.stderr)
        return 1
    except Exception as error:  # every failure is one line for the Reader
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return OUT_OF_MEMORY if out_of_memory(error) else 1
    json.dump(document, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
