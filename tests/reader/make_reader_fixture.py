"""Writes the documents the Reader tests open: make_reader_fixture.py KIND OUT [ARGS...]."""
import struct
import sys
import zipfile


def docx(out):
    import docx as python_docx
    document = python_docx.Document()
    document.sections[0].header.paragraphs[0].text = "Running header text"
    document.add_paragraph("First paragraph of the body.")
    table = document.add_table(rows=1, cols=2)
    table.cell(0, 0).text = "Cell one"
    table.cell(0, 1).text = "Cell two"
    broken = document.add_paragraph("Before the break")
    broken.add_run().add_break()
    broken.add_run("after the break")
    document.add_paragraph("Last paragraph.")
    document.save(out)


def patch_central_size(out, name, size):
    data = bytearray(open(out, "rb").read())
    at = data.rfind(b"PK\x01\x02")
    while at >= 0:
        name_length = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46:at + 46 + name_length] == name.encode():
            struct.pack_into("<I", data, at + 24, size)
            break
        at = data.rfind(b"PK\x01\x02", 0, at)
    open(out, "wb").write(bytes(data))


def zeros_docx(out, body_bytes, patched_size):
    """A DOCX whose body is zeros after a tiny document; optionally lying about its size."""
    body_bytes = int(body_bytes)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        with package.open("word/document.xml", "w", force_zip64=False) as entry:
            head = b"<w:document><w:body><w:p><w:t>x</w:t></w:p></w:body></w:document>"
            entry.write(head)
            chunk = b"\0" * (1 << 20)
            left = body_bytes - len(head)
            while left > 0:
                entry.write(chunk[:min(left, len(chunk))])
                left -= len(chunk)
    if int(patched_size) >= 0:
        patch_central_size(out, "word/document.xml", int(patched_size))


def sized_docx(out, body_bytes):
    """A DOCX whose body is a paragraph padded with spaces to exactly body_bytes."""
    head = "<w:document><w:body><w:p><w:t>Sized body</w:t></w:p>"
    tail = "</w:body></w:document>"
    padding = int(body_bytes) - len(head) - len(tail)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("word/document.xml", head + " " * padding + tail)


def nested_docx(out, body_bytes):
    """A DOCX whose body is nothing but start tags, each inside the one before."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("word/document.xml", "<a>" * (int(body_bytes) // 3))


def epub(out, *entries):
    """Entries as NAME=TEXT; TEXT wrapped in an XHTML paragraph."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("mimetype", "application/epub+zip")
        for entry in entries:
            name, text = entry.split("=", 1)
            package.writestr(name, "<html><body><p>%s</p></body></html>" % text)


def real_epub(out, chapters, with_nav):
    """An EPUB written by ebooklib of (file name, title, body) chapters in spine order; with_nav
    puts its table of contents first in the spine."""
    from ebooklib import epub as ebook
    book = ebook.EpubBook()
    book.set_identifier("reader-test")
    book.set_title("Reader test")
    book.set_language("en")
    items = []
    for name, title, body in chapters:
        chapter = ebook.EpubHtml(title=title, file_name=name)
        chapter.content = "<html><body>%s</body></html>" % body
        book.add_item(chapter)
        items.append(chapter)
    book.toc = items
    book.add_item(ebook.EpubNcx())
    book.spine = items
    if with_nav:
        book.add_item(ebook.EpubNav())
        book.spine = ["nav"] + items
    ebook.write_epub(out, book)


def spine_epub(out):
    """A real EPUB whose spine reads b.xhtml before a.xhtml."""
    real_epub(out, [("b.xhtml", "b", "<p>First in the spine.</p>"),
                    ("a.xhtml", "a", "<p>Second in the spine.</p>")], False)


def book_epub(out):
    """A real EPUB of two chapters whose table of contents comes first in the spine."""
    chapters = [("c1.xhtml", "Chapter One", "The first chapter begins."),
                ("c2.xhtml", "Chapter Two", "The second chapter ends.")]
    real_epub(out, [(name, title, "<h1>%s</h1><p>%s</p>" % (title, text))
                    for name, title, text in chapters], True)


RIVER_OPF = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">river-walk</dc:identifier>
    %s
    <dc:language>en</dc:language>
  </metadata>
  <manifest>
    <item id="one" href="one.xhtml" media-type="application/xhtml+xml"/>
    <item id="two" href="two.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine><itemref idref="one"/><itemref idref="two"/></spine>
</package>
"""


def river_epub(out, title="The River Walk"):
    """A package made by hand, as a small publisher's tool writes one: two chapters, each under
    its h1 heading, and the book's title in the package metadata only (TITLE as XML text; "-"
    leaves the title element out)."""
    chapters = [("one.xhtml", "Chapter One", "We left the bridge at dawn."),
                ("two.xhtml", "Chapter Two", "The path bent along the water.")]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        package.writestr("META-INF/container.xml",
                         '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:'
                         'tc:opendocument:xmlns:container"><rootfiles><rootfile full-path='
                         '"OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                         '</rootfiles></container>')
        package.writestr("OEBPS/content.opf",
                         RIVER_OPF % ("" if title == "-" else "<dc:title>%s</dc:title>" % title))
        for name, heading, text in chapters:
            package.writestr("OEBPS/" + name,
                             '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org'
                             '/1999/xhtml"><head><title>%s</title></head><body><h1>%s</h1>'
                             '<p>%s</p></body></html>' % (heading, heading, text))


def headed_docx(out):
    """A DOCX with two headings and a bulleted list."""
    import docx as python_docx
    document = python_docx.Document()
    document.add_heading("Monday", level=1)
    document.add_paragraph("Pack the bags.")
    document.add_paragraph("Buy tickets", style="List Bullet")
    document.add_heading("Tuesday", level=1)
    document.add_paragraph("Walk to the sea.")
    document.save(out)


def big_epub(out, count, mib):
    """COUNT chapters of MIB MiB each, mostly spaces."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for index in range(int(count)):
            head = "<html><body><p>Chapter %d</p>" % (index + 1)
            tail = "</body></html>"
            padding = int(mib) * 1048576 - len(head) - len(tail)
            package.writestr("c%d.xhtml" % (index + 1), head + " " * padding + tail)


def pdf(out, mode):
    import fitz
    document = fitz.open()
    page = document.new_page()
    if mode == "image":
        pixmap = fitz.Pixmap(fitz.csRGB, fitz.IRect(0, 0, 40, 40), False)
        pixmap.clear_with(200)
        page.insert_image(fitz.Rect(72, 72, 272, 272), pixmap=pixmap)
    else:
        page.insert_text((72, 72), "The quick brown fox reads a PDF aloud.")
    if mode == "password":
        document.save(out, encryption=fitz.PDF_ENCRYPT_AES_256, user_pw="secret",
                      owner_pw="owner")
    else:
        document.save(out)


def walk_pdf(out):
    """A page as a word processor prints one: an 18 pt bold title, then paragraphs of 11 pt
    lines, one word broken by a hyphen at a line end."""
    import fitz
    document = fitz.open()
    page = document.new_page()
    page.insert_text((72, 80), "The River Walk", fontname="hebo", fontsize=18)
    y = 120
    for paragraph in (["We walked along the quiet path to the",
                       "old stone bridge, and then the rain be-", "gan. Nobody minded it."],
                      ["At the bridge we waited for the", "ferry to come back."]):
        for line in paragraph:
            page.insert_text((72, y), line, fontname="helv", fontsize=11)
            y += 14
        y += 16
    document.save(out)


def form_bomb_pdf(out, levels):
    """One page whose text is a form drawn ten times by a form drawn ten times, LEVELS deep."""
    levels = int(levels)
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    first_form = 5
    for level in range(levels + 1):
        number = first_form + level
        if level == 0:
            content = b"BT /F1 12 Tf 72 720 Td (word) Tj ET"
            resources = b"<< /Font << /F1 4 0 R >> >>"
        else:
            content = b" ".join([b"/X Do"] * 10)
            resources = b"<< /XObject << /X %d 0 R >> >>" % (number - 1)
        objects[number] = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources "
                           + resources + b" /Length %d >>\nstream\n" % len(content) + content
                           + b"\nendstream")
    top = first_form + levels
    page_content = b"/X Do"
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                  b"/Resources << /XObject << /X %d 0 R >> >> >>" % (top + 1, top))
    objects[top + 1] = (b"<< /Length %d >>\nstream\n" % len(page_content) + page_content
                        + b"\nendstream")
    body = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(body)
        body += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    xref = len(body)
    count = max(objects) + 1
    body += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        body += b"%010d 00000 n \n" % offsets[number]
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    open(out, "wb").write(bytes(body))


TABLE = [("Lantern", "Price", "Sold"), ("Small brass", "four coins", "twelve"),
         ("Tall iron", "nine coins", "three")]


def cover_png():
    """A small orange square, the cover image of the table EPUB."""
    import fitz
    pixmap = fitz.Pixmap(fitz.csRGB, fitz.IRect(0, 0, 32, 48), False)
    pixmap.clear_with(0)
    pixmap.set_rect(pixmap.irect, (230, 120, 20))
    return pixmap.tobytes("png")


TABLE_OPF = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">lantern-shop</dc:identifier>
    <dc:title>Lantern Shop</dc:title>
    <dc:language>en</dc:language>
    %s
  </metadata>
  <manifest>
    <item id="prices" href="prices.xhtml" media-type="application/xhtml+xml"/>
    <item id="art" href="images/art.png" media-type="image/png"%s/>
  </manifest>
  <spine><itemref idref="prices"/></spine>
</package>
"""


def cover_png_file(out):
    with open(out, "wb") as file:
        file.write(cover_png())


def table_epub(out, cover):
    """A package made by hand with a 3x3 table inside a block that has text of its own, so that no
    white space comes between its cells even once a reader has reindented it, and an image the package names as its cover by a meta element
    (COVER "meta"), by the manifest's cover-image property ("property") or not at all ("none")."""
    rows = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % cell for cell in row) for row in TABLE)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        package.writestr("META-INF/container.xml",
                         '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:'
                         'tc:opendocument:xmlns:container"><rootfiles><rootfile full-path='
                         '"OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                         '</rootfiles></container>')
        package.writestr("OEBPS/content.opf", TABLE_OPF % (
            '<meta name="cover" content="art"/>' if cover == "meta" else "",
            ' properties="cover-image"' if cover == "property" else ""))
        package.writestr("OEBPS/images/art.png", cover_png())
        package.writestr("OEBPS/prices.xhtml",
                         '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org'
                         '/1999/xhtml"><head><title>Prices</title></head><body><h1>Prices</h1>'
                         '<div>The shop sells lanterns.<table><tbody>%s</tbody></table></div>'
                         '<p>Come again.</p></body></html>' % rows)


def table_docx(out):
    """A DOCX with a heading, a 2x2 table and a closing paragraph."""
    import docx as python_docx
    document = python_docx.Document()
    document.add_heading("Stock", level=1)
    table = document.add_table(rows=2, cols=2)
    for row, cells in enumerate([("Rope", "ten metres"), ("Oil", "two jars")]):
        for column, text in enumerate(cells):
            table.cell(row, column).text = text
    document.add_paragraph("That is all.")
    document.save(out)


def table_pdf(out):
    """A page with a ruled 3x3 table under a paragraph, each cell's text written on its own."""
    import fitz
    document = fitz.open()
    page = document.new_page()
    page.insert_text((72, 80), "The shop sells lanterns.", fontname="helv", fontsize=11)
    columns = (72, 222, 372)
    for index, row in enumerate(TABLE):
        top = 110 + index * 24
        for x, cell in zip(columns, row):
            page.draw_rect(fitz.Rect(x - 6, top, x + 144, top + 24), color=(0, 0, 0), width=0.5)
            page.insert_text((x, top + 16), cell, fontname="helv", fontsize=11)
    page.insert_text((72, 210), "Come again.", fontname="helv", fontsize=11)
    document.save(out)


KINDS = {"docx": docx, "zeros-docx": zeros_docx, "sized-docx": sized_docx,
         "nested-docx": nested_docx, "epub": epub,
         "big-epub": big_epub, "spine-epub": spine_epub, "book-epub": book_epub,
         "river-epub": river_epub, "headed-docx": headed_docx, "pdf": pdf, "walk-pdf": walk_pdf,
         "form-bomb-pdf": form_bomb_pdf, "table-epub": table_epub, "table-docx": table_docx,
         "table-pdf": table_pdf, "cover-png": cover_png_file}

if __name__ == "__main__":
    KINDS[sys.argv[1]](*sys.argv[2:])
