// Small documents that inflate to gigabytes, opened by the running program's Reader with the
// Python helper installed: each is refused with a sentence, the helper stays within its limit,
// and nothing is answered as if the document had opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// One interpreter makes the documents, is probed for the libraries and is handed to the program in
// SetUp, so a probe that passes speaks for the Python the program is told to use.
constexpr const char* kPython = "/usr/bin/python3";
// Counted in KiB because helper_peaks returns KiB: 2 << 20 is 2,097,152, and a peak must stay
// below it.
constexpr std::uint64_t kHelperLimitKib = std::uint64_t{2} << 20;  // 2 GiB

// Each bomb is written by Python's zlib and zipfile, a megabyte at a time.
constexpr const char* kMakeBombs = R"(
import sys, zipfile, zlib

kind, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
MIB = b"A" * (1 << 20)

def pdf():
    # One text string as long as the page stream: the PDF library holds it whole.
    packer = zlib.compressobj(9)
    stream = packer.compress(b"BT (") + b"".join(packer.compress(MIB) for _ in range(size >> 20))
    stream += packer.compress(b") Tj ET") + packer.flush()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
               b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream +
               b"\nendstream"]
    body, offsets = b"%PDF-1.4\n", []
    for number, value in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + value + b"\nendobj\n"
    table = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    body += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, table)
    open(out, "wb").write(body)

def entry(archive, name, head, tail):
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    with archive.open(info, "w", force_zip64=True) as member:
        member.write(head)
        for _ in range(size >> 20):
            member.write(MIB)
        member.write(tail)

def docx():
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml",
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
            'content-types"><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/vnd.'
            'openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        archive.writestr("_rels/.rels",
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships"><Relationship Id="r1" Type="http://schemas.'
            'openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="word/document.xml"/></Relationships>')
        entry(archive, "word/document.xml",
              b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/'
              b'main"><w:body><w:p><w:r><w:t>', b"</w:t></w:r></w:p></w:body></w:document>")

def epub():
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        archive.writestr("META-INF/container.xml",
            '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:'
            'opendocument:xmlns:container"><rootfiles><rootfile full-path="content.opf" '
            'media-type="application/oebps-package+xml"/></rootfiles></container>')
        archive.writestr("content.opf",
            '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
            'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
            '<dc:identifier id="id">bomb</dc:identifier><dc:title>Bomb</dc:title>'
            '<dc:language>en</dc:language></metadata><manifest><item id="c1" '
            'href="chapter.xhtml" media-type="application/xhtml+xml"/></manifest>'
            '<spine><itemref idref="c1"/></spine></package>')
        entry(archive, "chapter.xhtml",
              b'<html xmlns="http://www.w3.org/1999/xhtml"><body><p>',
              b"</p></body></html>")

{"pdf": pdf, "docx": docx, "epub": epub}[kind]()
)";

// Gives the path of a document of `kind` whose padding inflates to `inflated` bytes. The size is
// in the key, so two sizes of one kind have different keys: 1536 << 20 bytes becomes bomb-1536m.
// Sizes should be whole MiB, since the shift here and the one in the script both drop the
// remainder.
fs::path bomb(const std::string& kind, std::uint64_t inflated) {
    const std::string key = "bomb-" + std::to_string(inflated >> 20) + "m";
    return test::cached_fixture("documents", key, "." + kind, [&](const fs::path& out) {
        // With -c, Python puts "-c" in sys.argv[0], so the kind, the output path and the size in
        // bytes arrive as argv[1] to argv[3], the order the script reads.
        const auto made = test::run_process(
            {kPython, "-c", kMakeBombs, kind, out.string(), std::to_string(inflated)});
        ASSERT_EQ(made.exit_code, 0) << made.output;
    });
}

// One import statement loads all three, so a single missing library raises and gives a non-zero
// exit code.
bool python_reads_documents() {
    return test::run_process({kPython, "-c", "import fitz, docx, ebooklib"}).exit_code == 0;
}

// The peaks the log gives for each run of the Python helper, in KiB.
std::vector<std::uint64_t> helper_peaks(const std::string& log) {
    // [^;]* skips however the run ended, up to the semicolon, and the group takes the digits of
    // the peak. The pattern has to follow the program's log wording: if it stopped matching, the
    // pdf case would count no run and fail.
    static const std::regex line("Reader helper python3 ended with [^;]*; peak memory (\\d+) KiB");
    std::vector<std::uint64_t> peaks;
    // Matches come in log order, so the last element is the latest run's peak.
    for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at) {
        peaks.push_back(std::stoull((*at)[1]));
    }
    return peaks;
}

struct ReaderHelperLimits : test::LocalApiBinary {
    // The probe comes before the base SetUp, as GTEST_SKIP returns from here and nothing of the
    // base fixture has been set up by then. The interpreter is set after the base SetUp and before
    // the test calls start().
    void SetUp() override {
        if (!python_reads_documents())
            GTEST_SKIP() << "python3 has not got PyMuPDF, python-docx and ebooklib";
        LocalApiBinary::SetUp();
        home.home.set_env("WIM_DAX_READER_PYTHON", kPython);
    }
};

TEST_F(ReaderHelperLimits, DocumentsThatInflateToGigabytesAreRefusedWithASentence) {
    // The refusals are compared whole, so a reworded message has to be changed here too.
    // helper_runs says whether the log must gain one helper run or none.
    const struct {
        std::string kind;
        std::uint64_t inflated;
        std::string refusal;
        bool helper_runs;  // a package over the built-in readers' limit is left to them
    } cases[] = {
        {"pdf", std::uint64_t{1536} << 20, "This document produced too much data to open safely.",
         true},
        {"docx", std::uint64_t{1} << 30,
         "DOCX body is too large to read safely; the limit is 64 MB.", false},
        {"epub", std::uint64_t{800} << 20, "No readable text was found in this document.", false},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const auto& c : cases) {
        const fs::path document = home.home.root() / ("bomb." + c.kind);
        // Each kind occurs once, so the target is new every time; copy_file without options fails
        // on an existing file.
        fs::copy_file(bomb(c.kind, c.inflated), document);
        // One program serves every case and its log keeps growing, so runs are counted as a
        // difference: pdf goes from 0 to 1, then docx and epub start at 1 and must stay there.
        const auto before = helper_peaks(app->output()).size();
        const auto [status, body] =
            api.post("/v1/reader/document", Json{{"source_path", document.string()}}.dump());
        EXPECT_EQ(status, 400) << c.kind << ": " << body;
        EXPECT_EQ(Json::parse(body).value("error", ""), c.refusal) << c.kind;
        const auto peaks = helper_peaks(app->output());
        // Asserted, not expected: with no run logged at all, peaks.back() below would read an
        // empty vector.
        ASSERT_EQ(peaks.size() - before, c.helper_runs ? 1u : 0u) << c.kind << app->output();
        if (c.helper_runs) {
            EXPECT_LT(peaks.back(), kHelperLimitKib) << c.kind;
            std::cout << c.kind << ": the helper's peak was " << peaks.back() / 1024 << " MiB\n";
        }
    }
    stop();
}

}  // namespace
}  // namespace wim_dax::app
