// The Reader's document commands in the real wim_dax binary, called as the Reader page calls
// them.
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "reader/reader_fixtures.h"
#include "reader/reader_record_fields.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ReaderCommandsBridge = test_bridge::RunningAppSession;
using ReaderCommandsBinary = test_bridge::RunningAppSession;

// The session with a Python first on PATH that lacks the Reader's modules, as a version
// manager's may, and Debian's after it.
class ReaderFormatsBinary : public test_bridge::RunningAppSession {
protected:
    // Runs before each test body, so the environment is in place when the body calls start(),
    // which launches the program with home_. A variable set later would not reach a process
    // already running.
    void SetUp() override {
        // The script hands over to the system Python with -S, which skips the site module. The
        // standard library still imports, but packages installed for Debian's Python are not on
        // the module path.
        bare_python_ = reader::test::write_script(home_.root() / "bare-bin" / "python3",
                                                  "exec /usr/bin/python3 -S \"$@\"\n");
        // The folder of the bare Python comes first, so a plain lookup of python3 finds the one
        // without the modules, and the usable one in /usr/bin is reached only by looking further.
        home_.set_env("PATH", bare_python_.parent_path().string() + ":/usr/bin:/bin");
        // Either variable, if taken over from the developer's environment, could name an
        // interpreter outright and the search along PATH would go untested.
        home_.unset_env("WIM_DAX_READER_PYTHON");
        home_.unset_env("OCR_RUNTIME_PYTHON");
    }

    // The titles of the opened document's sections, after checking its engine.
    std::vector<std::string> section_titles(const json& opened, const std::string& engine) {
        // These are EXPECT checks because an ASSERT needs a function returning void. A failure is
        // recorded and the titles are still returned, so a caller that must stop has to assert on
        // the result itself.
        EXPECT_EQ(opened["status"], "ok") << opened.dump();
        EXPECT_EQ(opened["data"]["extraction_engine"], engine);
        std::vector<std::string> titles;
        for (const auto& section : opened["data"]["sections"]) {
            titles.push_back(section["title"]);
        }
        return titles;
    }

    // One chapter per section, a unit per paragraph, as the Reader page sends them.
    static json page_chapters(const json& sections) {
        json chapters = json::array();
        for (const auto& section : sections) {
            json units = json::array();
            const std::string text = section["text"];
            // The last paragraph has no blank line after it, so find gives npos, substr takes the
            // rest and the loop ends. "Chapter One\n\nWe left the bridge at dawn." gives end 11
            // and the unit "Chapter One", then goes on at 13 for the sentence. An empty text gives
            // one empty unit.
            for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 2) {
                end = text.find("\n\n", at);
                // The unit count is read before the push, so it is the zero-based number of this
                // paragraph: the second paragraph of the section with index 1 becomes s1-p1. The
                // section's index keeps ids distinct across chapters.
                units.push_back(
                    {{"id", fmt::format("s{}-p{}", section["index"].get<int>(), units.size())},
                     {"text", text.substr(at, end - at)}});
            }
            chapters.push_back({{"title", section["title"]}, {"units", units}});
        }
        return chapters;
    }

    // Kept for the test that names this interpreter outright through WIM_DAX_READER_PYTHON instead
    // of leaving it to be found on PATH.
    fs::path bare_python_;
};

using ReaderStructureBinary = ReaderFormatsBinary;

// One run covers a document opened without the Python extractor and three refusals. All of it
// works without a text provider, since each bad transform is turned down before one is needed.
TEST_F(ReaderCommandsBridge, OpensADocumentAndRefusesBadTransforms) {
    // The named script does not exist, which is what makes "native-fallback" the expected engine
    // below. It has to be set before start().
    home_.set_env("WIM_DAX_READER_EXTRACTOR", (home_.root() / "no-extractor.py").string());
    const fs::path notes = home_.root() / "notes.md";
    // The input mixes a run of three spaces, a CRLF line end and extra empty lines. The expected
    // text has a single space and exactly one blank line between paragraphs.
    test::write_file(notes, "# Notes\n\nFirst   paragraph.\r\n\n\nSecond one.");
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", notes.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    const auto& document = opened["data"];
    EXPECT_EQ(document["kind"], "markdown");
    EXPECT_EQ(document["name"], "notes.md");
    EXPECT_EQ(document["extraction_engine"], "native-fallback");
    // The heading mark stays in the text here, unlike with the "markdown" engine, which drops it.
    EXPECT_EQ(document["text"], "# Notes\n\nFirst paragraph.\n\nSecond one.");
    EXPECT_EQ(document["sections"].size(), 1u);
    // The count goes by whitespace, so the heading mark is a word too: #, Notes, First,
    // paragraph., Second and one. make 6.
    EXPECT_EQ(document["word_count"], 6);
    EXPECT_EQ(document["title"], nullptr) << "a text names no title of its own";
    // The library is on disk once the document has been opened, without waiting for the program to
    // quit.
    EXPECT_TRUE(fs::exists(home_.data_dir() / "com.tavrolin.wimdax/reader/library.json"));

    // The expected answer is about the missing file, not about its extension, so the check relies
    // on no such archive lying in /tmp.
    EXPECT_EQ(invoke(2, "read_reader_document", {{"sourcePath", "/tmp/archive.tar.gz"}})["error"],
              "Failed to inspect '/tmp/archive.tar.gz': No such file or directory");
    // Both arguments are bad here, a blank text and an unknown task. The answer names the text,
    // which fixes the order of the two checks.
    EXPECT_EQ(invoke(3, "reader_transform_text", {{"text", " \n "}, {"task", "x"}})["error"],
              "There is no document text to transform.");
    // The text is usable this time, so the task name alone causes the refusal.
    EXPECT_EQ(
        invoke(4, "reader_transform_text", {{"text", "Words"}, {"task", "Summarize"}})["error"],
        "Unknown Reader transform task: Summarize");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(ReaderCommandsBridge, ExtractsWithThePythonHelperAndTransformsThroughTheProvider) {
    // A proxy set in the environment could receive the request meant for the fake provider, which
    // would then record nothing.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        home_.unset_env(name);
    }
    test::FakeHttpServer provider;
    // The reply has the shape of a chat completion. Its content is the string the transform
    // command must hand back unchanged.
    provider.on(
        "POST", "/v1/chat/completions",
        test::ScriptedResponse{.body = R"({"choices": [{"message": {"content": "- Buy milk"}}]})"});
    // The settings are written before start() so that the program comes up with them. The base URL
    // ends in /v1 and the request is expected at /v1/chat/completions, so the program adds only
    // the last part of the path.
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& s) {
        s["post_process_provider_id"] = "custom";
        for (auto& entry : s["post_process_providers"]) {
            if (entry["id"] == "custom") {
                entry["base_url"] = provider.base_url() + "/v1";
            }
        }
        s["post_process_models"]["custom"] = "bridge-model";
    });
    const fs::path book = home_.root() / "book.docx";
    // Python receives its statements as one string, joined from the literals and split by \n. With
    // -c, sys.argv[0] is "-c" itself, so the path that follows is sys.argv[1].
    const auto made = test::run_process(
        {"/usr/bin/python3", "-c",
         "import docx, sys\nd = docx.Document()\nd.add_paragraph('Buy milk tomorrow.')\n"
         "d.add_paragraph('Then read.')\nd.save(sys.argv[1])",
         book.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    // This is the interpreter that has just written the file, so its docx module is known to
    // import.
    home_.set_env("WIM_DAX_READER_PYTHON", "/usr/bin/python3");
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", book.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    EXPECT_EQ(opened["data"]["extraction_engine"], "python-docx");
    EXPECT_EQ(opened["data"]["text"], "Buy milk tomorrow.\n\nThen read.");

    // The extracted text is passed back as it came, so the end of the provider's request can be
    // compared with it word for word.
    const json items = invoke(2, "reader_transform_text",
                              {{"text", opened["data"]["text"]}, {"task", "action_items"}});
    ASSERT_EQ(items["status"], "ok") << items.dump();
    EXPECT_EQ(items["data"], "- Buy milk");
    const auto sent = provider.requests("POST", "/v1/chat/completions");
    // A retry, or a text sent in several pieces, would show up as more than one request.
    ASSERT_EQ(sent.size(), 1u);
    const json request = json::parse(sent[0].body);
    EXPECT_EQ(request["model"], "bridge-model");
    // Only the end of the last message is compared. The instructions ahead of "Document:" may be
    // reworded without breaking the test, but the document has to come last.
    EXPECT_TRUE(request["messages"].back()["content"].get<std::string>().ends_with(
        "Document:\nBuy milk tomorrow.\n\nThen read."));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// Follows two documents through the library: both are opened, the PDF is rendered and removed, and
// the DOCX shows what is refused and what stays behind. The ids returned on opening are what the
// later calls go by.
TEST_F(ReaderCommandsBinary, ListRenderRefuseAndRemove) {
    const fs::path pdf = home_.root() / "page.pdf";
    const fs::path book = home_.root() / "book.docx";
    // The PDF page is 200 by 100 points and holds two words. The checks on the rendered page
    // depend on those numbers.
    const auto made = test::run_process(
        {"/usr/bin/python3", "-c",
         "import docx, fitz, sys\nd = fitz.open()\np = d.new_page(width=200, height=100)\n"
         "p.insert_text((20, 50), 'Hello world', fontsize=12)\nd.save(sys.argv[1])\n"
         "b = docx.Document()\nb.add_paragraph('A book.')\nb.save(sys.argv[2])",
         pdf.string(), book.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    home_.set_env("WIM_DAX_READER_PYTHON", "/usr/bin/python3");
    start();

    // An empty library answers with an empty array, not with null or an error.
    EXPECT_EQ(invoke(1, "list_reader_documents", json::object())["data"], json::array());
    const json opened_pdf = invoke(2, "read_reader_document", {{"sourcePath", pdf.string()}});
    ASSERT_EQ(opened_pdf["status"], "ok") << opened_pdf.dump();
    const json opened_book = invoke(3, "read_reader_document", {{"sourcePath", book.string()}});
    ASSERT_EQ(opened_book["status"], "ok") << opened_book.dump();
    const std::string pdf_id = opened_pdf["data"]["id"];
    const std::string book_id = opened_book["data"]["id"];

    const json listed = invoke(4, "list_reader_documents", json::object());
    ASSERT_EQ(listed["status"], "ok") << listed.dump();
    ASSERT_EQ(listed["data"].size(), 2u);
    // The number of keys in a row is compared with the number of fields in ReaderStoredDocument. A
    // field added to the answer alone, such as the document's full text, makes the counts differ.
    EXPECT_EQ(listed["data"][0].size(),
              bindings::field_infos<reader::ReaderStoredDocument>().size());

    const json page =
        invoke(5, "render_reader_page", {{"documentId", pdf_id}, {"pageIndex", 0}, {"scale", 2}});
    ASSERT_EQ(page["status"], "ok") << page.dump();
    // The width is the page's own and not that of the image: at scale 2 it is still 200, not 400.
    EXPECT_EQ(page["data"]["width"], 200.0);
    EXPECT_EQ(page["data"]["scale"], 2.0);
    EXPECT_TRUE(
        page["data"]["image_data_url"].get<std::string>().starts_with("data:image/png;base64,"));
    // "Hello world" gives two entries in reading order, so index 1 is the second word.
    ASSERT_EQ(page["data"]["words"].size(), 2u);
    EXPECT_EQ(page["data"]["words"][1]["text"], "world");

    // The DOCX is in the library and its id is valid, so the refusal comes from its kind.
    EXPECT_EQ(invoke(6, "render_reader_page", {{"documentId", book_id}, {"pageIndex", 0}})["error"],
              "Page view is only available for PDF documents.");
    const json removed = invoke(7, "remove_reader_document", {{"id", pdf_id}});
    ASSERT_EQ(removed["status"], "ok") << removed.dump();
    EXPECT_TRUE(removed["data"].is_null());
    const json after = invoke(8, "list_reader_documents", json::object());
    ASSERT_EQ(after["data"].size(), 1u);
    EXPECT_EQ(after["data"][0]["id"], book_id);
    // Removing a document takes it out of the library and leaves the user's own file where it was.
    EXPECT_TRUE(fs::exists(pdf));
    // The PDF still exists on disk, so this answer shows that pages are looked up through the
    // library and not by a remembered path.
    EXPECT_EQ(invoke(9, "render_reader_page", {{"documentId", pdf_id}, {"pageIndex", 0}})["error"],
              "This document is no longer in the Reader library.");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// No interpreter is named in the environment, so the EPUB and the DOCX also show that extraction
// gets past the bare Python to one that has the modules.
TEST_F(ReaderFormatsBinary, MarkdownEpubAndDocxKeepTheirStructure) {
    const fs::path notes = home_.root() / "Trip Plan.md";
    test::write_file(notes,
                     "# Trip Plan\n\nWe leave **early**.\n\n## Monday\n\n- Pack the *bags*\n"
                     "- Catch the train\n\n## Tuesday\n\nWalk to the sea.\n");
    const fs::path book = home_.root() / "book.epub";
    const fs::path report = home_.root() / "report.docx";
    reader::test::make_fixture({"book-epub", book.string()});
    reader::test::make_fixture({"headed-docx", report.string()});
    start();

    const json markdown = invoke(1, "read_reader_document", {{"sourcePath", notes.string()}});
    // Sections are reading chunks of the plain text, so a short document is one.
    EXPECT_EQ(section_titles(markdown, "markdown"), (std::vector<std::string>{"Trip Plan"}));
    // The marks for headings, emphasis and list items are gone, and each list item has become a
    // paragraph of its own.
    EXPECT_EQ(markdown["data"]["text"],
              "Trip Plan\n\nWe leave early.\n\nMonday\n\nPack the bags\n\nCatch the train\n\n"
              "Tuesday\n\nWalk to the sea.");

    const json epub = invoke(2, "read_reader_document", {{"sourcePath", book.string()}});
    EXPECT_EQ(section_titles(epub, "ebooklib"),
              (std::vector<std::string>{"Chapter One", "Chapter Two"}));
    EXPECT_EQ(epub["data"]["text"],
              "Chapter One\n\nThe first chapter begins.\n\nChapter Two\n\nThe second chapter "
              "ends.")
        << "in spine order, without the table of contents";

    const json docx = invoke(3, "read_reader_document", {{"sourcePath", report.string()}});
    EXPECT_EQ(section_titles(docx, "python-docx"), (std::vector<std::string>{"Monday"}));
    std::vector<std::string> headings;
    // The headings are read from the blocks of the first page, because the section list cannot
    // show them: the document is short enough to be one section, titled after its first heading.
    for (const auto& block : docx["data"]["pages"][0]["blocks"]) {
        if (block["kind"] == "heading") {
            headings.push_back(block["text"]);
        }
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Monday", "Tuesday"})) << docx.dump();

    const json listed = invoke(4, "list_reader_documents", json::object());
    ASSERT_EQ(listed["data"].size(), 3u) << listed.dump();
    // The EPUB, opened just before, has two sections, so a count of 1 in the first row rules out
    // that it is still on top.
    EXPECT_EQ(listed["data"][0]["section_count"], 1) << "the DOCX, opened last";
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// A book's chapters are its sections, however short, and become the audiobook's chapters when
// exported as the Reader page exports: a chapter per section, a unit per paragraph, and the
// book's own title from its package metadata.
TEST_F(ReaderFormatsBinary, EpubChaptersAreSectionsAndAudiobookChapters) {
    const fs::path book = home_.root() / "river-walk.epub";
    reader::test::make_fixture({"river-epub", book.string()});
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", book.string()}});
    ASSERT_EQ(section_titles(opened, "ebooklib"),
              (std::vector<std::string>{"Chapter One", "Chapter Two"}));
    EXPECT_EQ(opened["data"]["title"], "The River Walk");
    EXPECT_EQ(opened["data"]["name"], "river-walk.epub");
    const auto& sections = opened["data"]["sections"];
    EXPECT_EQ(sections[0]["text"], "Chapter One\n\nWe left the bridge at dawn.");
    // The index counts from zero, and page_chapters builds the unit ids from it.
    EXPECT_EQ(sections[1]["index"], 1);
    EXPECT_EQ(sections[1]["text"], "Chapter Two\n\nThe path bent along the water.");
    const json listed = invoke(2, "list_reader_documents", json::object());
    EXPECT_EQ(listed["data"][0]["section_count"], 2) << listed.dump();

    // The test does not create the "out" folder itself; the export is given a path inside it all
    // the same.
    const fs::path m4b = home_.root() / "out" / "river-walk.m4b";
    const json exported = invoke(3, "export_reader_audiobook",
                                 {{"documentId", opened["data"]["id"]},
                                  {"chapters", page_chapters(sections)},
                                  {"outputPath", m4b.string()},
                                  {"format", "m4b"},
                                  {"title", opened["data"]["title"]}});
    ASSERT_EQ(exported["status"], "ok") << exported.dump() << app_->output();
    EXPECT_EQ(exported["data"]["chapter_count"], 2);
    // Each of the two sections holds a heading and one sentence, so page_chapters sends 2 times 2
    // units. The heading counts as a unit of its own.
    EXPECT_EQ(exported["data"]["unit_count"], 4);

    // A separate tool reads the finished file, so the chapters are checked as a player would find
    // them. The level "error" keeps the banner away, which leaves output that parses as JSON.
    const auto probed =
        wim_dax::test::run_process({"ffprobe", "-v", "error", "-show_chapters", "-show_format",
                                    "-print_format", "json", m4b.string()});
    ASSERT_EQ(probed.exit_code, 0) << probed.output;
    const json media = json::parse(probed.output);
    EXPECT_EQ(media["format"]["tags"]["title"], "The River Walk") << probed.output;
    EXPECT_EQ(media["format"]["tags"]["album"], "The River Walk") << probed.output;
    ASSERT_EQ(media["chapters"].size(), 2u) << probed.output;
    EXPECT_EQ(media["chapters"][0]["tags"]["title"], "Chapter One");
    EXPECT_EQ(media["chapters"][1]["tags"]["title"], "Chapter Two");
    // The chapters meet without a gap or an overlap. Both times are strings from ffprobe and are
    // compared as such.
    EXPECT_EQ(media["chapters"][0]["end_time"], media["chapters"][1]["start_time"]);
    // The second chapter starts where the first ends, so this also says that the first lasts more
    // than half a second and is not an empty marker.
    EXPECT_GT(std::stod(media["chapters"][1]["start_time"].get<std::string>()), 0.5);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// A book that names its cover shows it in the library, and its audiobook carries it when the
// page passes the document's thumbnail on, as the Reader page does.
TEST_F(ReaderStructureBinary, AnEpubsCoverIsItsThumbnailAndItsAudiobooksCover) {
    const fs::path book = home_.root() / "lantern-shop.epub";
    reader::test::make_fixture({"table-epub", book.string(), "meta"});
    start();

    const json opened = invoke(1, "read_reader_document", {{"sourcePath", book.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    const auto& document = opened["data"];
    // The three words have to form a paragraph of their own, with a blank line on either side, and
    // not run into the text around them.
    EXPECT_NE(document["text"].get<std::string>().find("\n\nLantern Price Sold\n\n"),
              std::string::npos)
        << document["text"];
    ASSERT_TRUE(document["thumbnail_data_url"].is_string()) << document.dump();
    // The start of the encoded data is checked along with the declared type, so a correct prefix
    // before other content is not enough.
    EXPECT_TRUE(document["thumbnail_data_url"].get<std::string>().starts_with(
        "data:image/png;base64,iVBOR"));
    const json listed = invoke(2, "list_reader_documents", json::object());
    // The list carries the same image as the opened document, so the library can show it without
    // opening the book again.
    EXPECT_EQ(listed["data"][0]["thumbnail_data_url"], document["thumbnail_data_url"]);

    const fs::path m4b = home_.root() / "out" / "lantern-shop.m4b";
    const json exported = invoke(3, "export_reader_audiobook",
                                 {{"documentId", document["id"]},
                                  {"chapters", page_chapters(document["sections"])},
                                  {"outputPath", m4b.string()},
                                  {"format", "m4b"},
                                  {"title", document["title"]},
                                  {"coverDataUrl", document["thumbnail_data_url"]}});
    ASSERT_EQ(exported["status"], "ok") << exported.dump() << app_->output();
    const auto probed = wim_dax::test::run_process(
        {"ffprobe", "-v", "error", "-show_streams", "-print_format", "json", m4b.string()});
    ASSERT_EQ(probed.exit_code, 0) << probed.output;
    // The streams are copied out with auto, because the parsed document is a temporary that is
    // gone at the end of this statement. A pointer or iterator into it would dangle.
    const auto streams = json::parse(probed.output)["streams"];
    // ffprobe lists a cover as a video stream with attached_pic set. Both are checked, so neither
    // the audio stream nor a real video track is taken for it.
    const auto picture = std::ranges::find_if(streams, [](const json& stream) {
        return stream["codec_type"] == "video" && stream["disposition"]["attached_pic"] == 1;
    });
    // The search gives end() when there is no cover, so the test must stop here before the
    // iterator is dereferenced.
    ASSERT_NE(picture, streams.end()) << probed.output;
    EXPECT_EQ((*picture)["width"], 32);
    EXPECT_EQ((*picture)["height"], 48);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// A printed page opens as its paragraphs, each on one line as written, under its title.
TEST_F(ReaderFormatsBinary, PdfParagraphsReadAsWrittenUnderAHeading) {
    const fs::path pdf = home_.root() / "walk.pdf";
    reader::test::make_fixture({"walk-pdf", pdf.string()});
    start();
    const json opened = invoke(1, "read_reader_document", {{"sourcePath", pdf.string()}});
    ASSERT_EQ(section_titles(opened, "pymupdf"), (std::vector<std::string>{"The River Walk"}));
    // Each paragraph comes back as one line, with no break left inside it, and only blank lines
    // separate the paragraphs.
    EXPECT_EQ(opened["data"]["text"],
              "The River Walk\n\nWe walked along the quiet path to the old stone bridge, and "
              "then the rain began. Nobody minded it.\n\nAt the bridge we waited for the ferry "
              "to come back.");
    const auto& blocks = opened["data"]["pages"][0]["blocks"];
    // The three blocks are the heading and the two paragraphs of the text above.
    ASSERT_EQ(blocks.size(), 3u) << opened.dump();
    EXPECT_EQ(blocks[0]["kind"], "heading");
    EXPECT_EQ(blocks[1]["kind"], "content");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// Runs the program twice in one home: first with the interpreter left to be found, then with the
// bare one named.
TEST_F(ReaderFormatsBinary, ThePageViewFindsPythonWithItsModuleOrNamesIt) {
    const fs::path pdf = home_.root() / "page.pdf";
    reader::test::make_fixture({"pdf", pdf.string(), "text"});
    start();
    const json opened = invoke(1, "read_reader_document", {{"sourcePath", pdf.string()}});
    ASSERT_EQ(opened["status"], "ok") << opened.dump();
    EXPECT_EQ(opened["data"]["extraction_engine"], "pymupdf");
    // The scale is left out, and the command has to manage without it.
    const json page =
        invoke(2, "render_reader_page", {{"documentId", opened["data"]["id"]}, {"pageIndex", 0}});
    ASSERT_EQ(page["status"], "ok") << page.dump();
    EXPECT_FALSE(page["data"]["words"].empty());
    EXPECT_EQ(app_->quit(), 0) << app_->output();

    // Told to use the Python without it, the page view says what to install.
    home_.set_env("WIM_DAX_READER_PYTHON", bare_python_.string());
    // The first run has quit, and start() replaces both the program and its client, so call ids
    // may begin at 1 again. The home is the same, which is why the id from the first run still
    // names a document in the library.
    start();
    // /usr/bin is still on PATH, yet the call fails: an interpreter named in the environment is
    // used as told, with no search for a better one.
    EXPECT_EQ(invoke(1, "render_reader_page",
                     {{"documentId", opened["data"]["id"]}, {"pageIndex", 0}})["error"],
              "The Reader needs the Python module 'fitz' (Debian package python3-fitz) to show "
              "pages.");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
