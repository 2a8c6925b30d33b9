// The dictate workspace's pages in Chromium with the real program behind the test bridge: a word
// corrected in the transcript view is stored in `history.db`; Meetings and File Transcription
// show what the running program answers. A run of a speech model, which this computer lacks, is
// answered by a stand-in for the view's message handler.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "history/history_files.h"
#include "pages/page_steps.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using history::test_support::HistoryFiles;
using nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr const char* kPrelude = R"(
const buttonWith = (text) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text && !b.disabled);
)";

class DictateWorkspaceBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        // The Reader's page view draws PDF pages with the system's Python.
        home_.set_env("WIM_DAX_READER_PYTHON", "/usr/bin/python3");
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());  // no model collections listed
        write_settings_store(data_dir(), [](json& settings) {
            settings["onboarding_completed"] = true;
            settings["app_theme"] = "light";
        });
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    void open_main() {
        auto browser = open_main_view(*app_, home_.root() / "profile");
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    }

    // The main page with its message handler stood in, so that the test answers some calls.
    void open_main_with_view_bridge() {
        auto browser = open_main_view(*app_, home_.root() / "profile",
                                      view_bridge_to_program(*app_, ui::kMainWindowLabel));
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    void wait_for_history_database() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(files_.db_path()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(files_.db_path()));
    }

    void show(const std::string& section) {
        ASSERT_TRUE(
            page_->run("window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: "
                       "'dictate', section: '" +
                       section + "' } }));"));
        wait_for(*page_, "document.querySelector('[data-section=\"" + section + "\"]') !== null",
                 10000);
    }

    // Clicks the enabled button with exactly `text` once it is there.
    void click(const std::string& text) {
        const std::string button = "buttonWith(" + json(text).dump() + ")";
        wait_for(*page_,
                 "(() => {" + std::string(kPrelude) + "return " + button + " !== undefined; })()",
                 10000);
        const auto clicked = page_->run(std::string(kPrelude) + "const b = " + button +
                                        "; if (b) b.click(); return !!b;");
        ASSERT_TRUE(clicked && *clicked == true) << "no button " << text;
    }

    // The stored `column` once it reads `wanted`, within a few seconds; else the last read.
    std::optional<std::string> stored_text(std::int64_t id, const std::string& wanted,
                                           const std::string& column = "transcription_text") const {
        std::optional<std::string> text;
        for (int tries = 0; tries < 250 && text != wanted; ++tries) {
            text = files_.text_column(id, column);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }

    // The drop a file manager makes on the window: the file's address in the URI list.
    void drop_file(const fs::path& file) {
        const std::string uri = "file://" + file.string();
        ASSERT_TRUE(page_->run(
            "const event = new Event('drop', { bubbles: true, cancelable: true });"
            "const uri = encodeURI(" +
            json(uri).dump() +
            ");"
            "Object.assign(event, { dataTransfer: { types: ['Files', 'text/uri-list'], getData: "
            "() => uri } });"
            "window.dispatchEvent(event);"));
    }

    // Presses the segment (a radio of a segmented control) reading `label`.
    void choose(const std::string& label) {
        const auto pressed = page_->run(
            "const b = [...document.querySelectorAll('[role=radio]')].find((b) => b.textContent "
            "=== " +
            json(label).dump() + "); if (b) b.click(); return !!b;");
        ASSERT_TRUE(pressed && *pressed == true) << "no segment " << label;
    }

    // Opens the empty Reader and drops `file` on it; done once `shown` holds or an error shows.
    void drop_on_reader(const fs::path& file, const std::string& shown) {
        ASSERT_NO_FATAL_FAILURE(open_main());
        ASSERT_NO_FATAL_FAILURE(show("reader"));
        wait_for(*page_, "document.body.innerText.includes('No documents yet.')", 10000);
        ASSERT_NO_FATAL_FAILURE(drop_file(file));
        wait_for(*page_, "(" + shown + ") || document.querySelector('.reader-error') !== null",
                 20000);
    }

    // The Reader's error once it shows.
    std::string reader_error() {
        wait_for(*page_, "document.querySelector('.reader-error') !== null", 20000);
        const auto text = page_->run("return document.querySelector('.reader-error').textContent;");
        return text && text->is_string() ? text->get<std::string>() : "";
    }

    std::string section_text(const std::string& section) {
        const auto text = page_->run("return document.querySelector('[data-section=\"" + section +
                                     "\"]')?.innerText ?? '';");
        return text && text->is_string() ? text->get<std::string>() : "";
    }

    FakeHttpServer hub_;
    TempHome home_;
    HistoryFiles files_{[this] { return data_dir(); }, [this] { wait_for_history_database(); }};
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(DictateWorkspaceBrowser, AWordCorrectedInTheTranscriptIsStoredInTheHistory) {
    const auto id = files_.insert_row({{"title", "Cat memo"},
                                       {"transcription_text", "I saw teh cat."},
                                       {"timestamp", std::int64_t{1767000000}}});
    ASSERT_NO_FATAL_FAILURE(open_main());
    wait_for(*page_,
             "document.querySelector('[data-testid=history-entries]')?.textContent.includes('I "
             "saw teh cat')",
             10000);
    ASSERT_TRUE(
        page_->run("document.querySelector('button[aria-label=\"Open transcript\"]').click();"));
    ASSERT_NO_FATAL_FAILURE(click("teh"));
    wait_for(*page_, "document.activeElement?.getAttribute('aria-label') === 'Edit “teh”'", 5000);
    ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", "the"}}));
    press(*page_,
          {{"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}});
    EXPECT_EQ(stored_text(id, "I saw the cat."), "I saw the cat.");
    wait_for(
        *page_,
        "document.querySelector('.history-transcript-words')?.textContent === 'I saw the cat.'",
        5000);
    (void)page_->save_screenshot("42-transcript-corrected.png");

    // Back in the list, the row shows the corrected text.
    ASSERT_NO_FATAL_FAILURE(choose("History"));
    wait_for(*page_,
             "document.querySelector('[data-testid=history-entries]')?.textContent.includes('I "
             "saw the cat')",
             10000);
}

// A dictation with two speakers reads as their turns; a speaker renamed in one turn is stored by
// the program and relabels every turn of that speaker.
TEST_F(DictateWorkspaceBrowser, ASpeakerRenamedInOneTurnIsStoredAndRelabelsEveryTurn) {
    const json segments = json::array({
        {{"speaker_id", "SPEAKER_00"},
         {"start_ms", 0},
         {"end_ms", 1500},
         {"text", "Shall we start?"}},
        {{"speaker_id", "SPEAKER_01"},
         {"start_ms", 1500},
         {"end_ms", 3000},
         {"text", "Yes, go ahead."}},
        {{"speaker_id", "SPEAKER_00"},
         {"start_ms", 3000},
         {"end_ms", 4000},
         {"text", "Thank you."}},
    });
    const auto id =
        files_.insert_row({{"title", "Standup"},
                           {"transcription_text", "Shall we start? Yes, go ahead. Thank you."},
                           {"timestamp", std::int64_t{1767000000}},
                           {"speaker_status", "complete"},
                           {"speaker_count", std::int64_t{2}},
                           {"speaker_segments_json", segments.dump()}});
    ASSERT_NO_FATAL_FAILURE(open_main());
    wait_for(*page_, "document.querySelector('button[aria-label=\"Open transcript\"]') !== null",
             10000);
    ASSERT_TRUE(
        page_->run("document.querySelector('button[aria-label=\"Open transcript\"]').click();"));
    const std::string labels =
        "[...document.querySelectorAll('[data-testid=speaker-transcript-turns] "
        "button')].map((b) => b.textContent).join('|')";
    wait_for(*page_, labels + " === 'Speaker 1|Speaker 2|Speaker 1'", 10000);
    (void)page_->save_screenshot("42-speaker-turns.png");
    ASSERT_TRUE(page_->run(
        "document.querySelectorAll('[data-testid=speaker-transcript-turns] button')[2].click();"));
    wait_for(*page_,
             "document.activeElement?.getAttribute('aria-label') === 'Display name for SPEAKER_00'",
             5000);
    ASSERT_TRUE(page_->run("document.execCommand('selectAll');"));
    ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", "Ana"}}));
    press(*page_,
          {{"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}});
    wait_for(*page_, labels + " === 'Ana|Speaker 2|Ana'", 10000);
    const auto names = stored_text(id, R"({"SPEAKER_00":"Ana"})", "speaker_display_names_json");
    ASSERT_TRUE(names);
    EXPECT_EQ(json::parse(*names), json({{"SPEAKER_00", "Ana"}}));
}

// The meeting commands of the running program answer the section: its saved list is empty and
// the recording area says what this computer can capture.
TEST_F(DictateWorkspaceBrowser, MeetingsShowsTheProgramsAnswers) {
    ASSERT_NO_FATAL_FAILURE(open_main());
    ASSERT_NO_FATAL_FAILURE(show("meetings"));
    wait_for(*page_,
             "document.querySelector('[data-section=meetings]')?.innerText.includes('No meetings "
             "yet. Choose your sources above to record a meeting.')",
             10000);
    wait_for(*page_,
             "!document.querySelector('[data-section=meetings]')?.innerText.includes('Checking "
             "recording support')",
             10000);
    (void)page_->save_screenshot("42-meetings.png");
    const auto text = section_text("meetings");
    EXPECT_EQ(text.find("Error:"), std::string::npos) << text;
    // Without a sound server of its own the program reports no capture; with one, the form.
    const bool answered =
        text.find("Meeting capture is not available on this computer.") != std::string::npos ||
        text.find("Start meeting recording") != std::string::npos;
    EXPECT_TRUE(answered) << text;
}

TEST_F(DictateWorkspaceBrowser, FileTranscriptionIsReadyWithNoFilesAndListsNoWatchedFolders) {
    ASSERT_NO_FATAL_FAILURE(open_main());
    ASSERT_NO_FATAL_FAILURE(show("file-transcription"));
    wait_for(*page_,
             "document.querySelector('[data-testid=file-transcription-status]')?.textContent === "
             "'Ready · No files transcribing'",
             10000);
    (void)page_->save_screenshot("42-file-transcription.png");
    ASSERT_NO_FATAL_FAILURE(choose("Folders"));
    wait_for(*page_, "document.querySelector('[data-testid=watch-folders-empty-surface]') !== null",
             10000);
    const auto line = page_->run(
        "return document.querySelector('[data-testid=watch-folders-status]').textContent;");
    ASSERT_TRUE(line && line->is_string());
    EXPECT_EQ(line->get<std::string>(), "Ready · No watched folders");
}

// A recording dropped on File Transcription is transcribed; the run's answer, in the form the
// program sends it, shows its text and emotion, and its segments are written as subtitles by the
// program. The watched folders' activity follows the program's progress events.
TEST_F(DictateWorkspaceBrowser, AFinishedFileRunShowsItsTextAndItsSegmentsExportAsSubtitles) {
    const auto recording = home_.root() / "interview.wav";
    const auto subtitles = home_.root() / "interview.srt";
    const auto folder = home_.root() / "Interviews";
    // In the program's key order.
    const Ordered result = {
        {"text", "Thanks for coming in today. Let's start with your background."},
        {"segments",
         Ordered::array(
             {{{"start_ms", 0}, {"end_ms", 1800}, {"text", "Thanks for coming in today."}},
              {{"start_ms", 1800},
               {"end_ms", 4200},
               {"text", "Let's start with your background."}}})},
        {"speaker_segments", Ordered::array({{{"speaker_id", "SPEAKER_00"},
                                              {"start_ms", 0},
                                              {"end_ms", 4200},
                                              {"text",
                                               "Thanks for coming in today. Let's start "
                                               "with your background."},
                                              {"confidence", nullptr}}})},
        {"emotion",
         {{"source_model_id", "emotion2vec-plus-large"},
          {"top_label", "neutral"},
          {"top_score", 0.62},
          {"scores", Ordered::array({{{"label", "happy"}, {"score", 0.21}},
                                     {{"label", "neutral"}, {"score", 0.62}},
                                     {{"label", "sad"}, {"score", 0.09}},
                                     {{"label", "angry"}, {"score", 0.05}},
                                     {{"label", "surprised"}, {"score", 0.02}},
                                     {{"label", "fearful"}, {"score", 0.01}}})}}},
    };
    ASSERT_NO_FATAL_FAILURE(open_main_with_view_bridge());
    // The run is held until the test answers it; the save dialog picks `subtitles`.
    ASSERT_TRUE(
        page_->run("window.__fake.transcribe_file = () => new Promise((resolve) => {"
                   "  window.__finish = (data) => resolve({ status: 'ok', data }); });"
                   "window.__fake['plugin:dialog|save'] = async () => ({ status: 'ok', data: " +
                   json(subtitles.string()).dump() + " });"));
    ASSERT_NO_FATAL_FAILURE(show("file-transcription"));
    const std::string status =
        "document.querySelector('[data-testid=file-transcription-status]')?.textContent";
    wait_for(*page_,
             status + " === 'Ready · No files transcribing' && window.__dropClaimed === true",
             10000);

    // The shell's drag over the window, then its drop with the file's path.
    ASSERT_TRUE(page_->run("__emit('drag-enter', { paths: [], position: { x: 400, y: 300 } });"));
    wait_for(*page_, "document.body.innerText.includes('Release to transcribe')", 5000);
    ASSERT_TRUE(
        page_->run("__emit('drag-leave', { paths: [], position: { x: 400, y: 300 } });"
                   "__emit('drag-drop', { paths: [" +
                   json(recording.string()).dump() + "], position: { x: 400, y: 300 } });"));
    wait_for(*page_, status + " === 'Transcribing 1 file · 0 remainingCurrent file: interview.wav'",
             10000);
    wait_for(*page_, "typeof window.__finish === 'function'", 10000);
    const auto asked = page_->run(
        "return window.__calls.filter((c) => c.cmd === 'transcribe_file').map((c) => c.args);");
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, json::array({{{"path", recording.string()}}}));

    ASSERT_TRUE(page_->run("window.__finish(" + result.dump() + ");"));
    wait_for(*page_, status + " === 'Transcript ready · 1 file complete'", 10000);
    const auto shown = page_->run(
        "const section = document.querySelector('[data-section=\"file-transcription\"]');"
        "return { transcript: document.querySelector('#file-transcription-output').value,"
        "  emotion: section.querySelector('.file-emotion p').textContent,"
        "  bars: [...section.querySelectorAll('.file-emotion__row')].map((r) => r.textContent),"
        "  selected: section.querySelector('.file-selected').textContent };");
    ASSERT_TRUE(shown && shown->is_object()) << (shown ? shown->dump() : "no answer");
    EXPECT_EQ((*shown)["transcript"], result["text"].get<std::string>());
    EXPECT_EQ((*shown)["emotion"], "Neutral 62%");
    EXPECT_EQ((*shown)["bars"],
              json::array({"neutral62%", "happy21%", "sad9%", "angry5%", "surprised2%"}));
    EXPECT_EQ((*shown)["selected"], "interview.wav");
    (void)page_->save_screenshot("42-file-transcription-after-run.png");

    // The program writes the run's segments as SubRip.
    ASSERT_NO_FATAL_FAILURE(click("SRT"));
    const std::string srt =
        "1\n00:00:00,000 --> 00:00:01,800\nThanks for coming in today.\n\n"
        "2\n00:00:01,800 --> 00:00:04,200\nLet's start with your background.\n\n";
    std::string written;
    for (int tries = 0; tries < 500 && written != srt; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        written = fs::exists(subtitles) ? read_file(subtitles) : "";
    }
    EXPECT_EQ(written, srt);
    ASSERT_TRUE(page_->run("document.querySelector('.file-footer').scrollIntoView();"));
    (void)page_->save_screenshot("42-file-transcription-after-run-footer.png");
    EXPECT_EQ(section_text("file-transcription").find("Processing failed"), std::string::npos)
        << section_text("file-transcription");

    // A watched folder's file, started and completed as the program reports it.
    const json watched = {{"id", "folder-1"}, {"path", folder.string()}, {"output_format", "srt"},
                          {"missing", false}, {"delete_after", false},   {"enabled", true}};
    ASSERT_TRUE(
        page_->run("window.__fake.list_watch_folders = async () => ({ status: 'ok', data: [" +
                   watched.dump() + "] });"));
    ASSERT_NO_FATAL_FAILURE(choose("Folders"));
    const std::string folders_status =
        "document.querySelector('[data-testid=watch-folders-status]')?.textContent";
    wait_for(*page_, folders_status + " === 'WATCHED FOLDERS · 1'", 10000);
    const auto call = (folder / "call.m4a").string();
    for (const char* stage : {"started", "completed"}) {
        ASSERT_TRUE(page_->run("__emit('watch-folder-progress', " +
                               json({{"folder_id", "folder-1"},
                                     {"source_path", call},
                                     {"stage", stage},
                                     {"message", nullptr}})
                                   .dump() +
                               ");"));
    }
    wait_for(*page_,
             "[...document.querySelectorAll('.watch-activity__item')].map((i) => "
             "i.textContent).join('|') === '[completed] call.m4a|[started] call.m4a'",
             10000);
    EXPECT_NE(section_text("file-transcription").find("completed: call.m4a"), std::string::npos)
        << section_text("file-transcription");
    (void)page_->save_screenshot("42-watch-folders-after-run.png");

    // Just added, with its actions shown, the tile still shows the folder's name and holds its
    // buttons above the next heading; the path is not a tooltip over the format menu.
    ASSERT_TRUE(
        page_->run("window.dispatchEvent(new CustomEvent('watch-folders-changed', "
                   "{detail: " +
                   watched.dump() + "}));"));
    wait_for(*page_, "document.querySelector('.watch-folder--highlighted') !== null", 10000);
    const auto layout = page_->run(
        "const box = (e) => e.getBoundingClientRect();"
        "const tile = document.querySelector('.watch-folder');"
        "const name = box(tile.querySelector('.watch-folder__name'));"
        "const inside = [...tile.querySelectorAll('.watch-folder__actions > *')].every((a) => {"
        "  const r = box(a); return r.left >= box(tile).left && r.right <= box(tile).right &&"
        "  r.bottom <= box(tile).bottom; });"
        "return {name: tile.querySelector('.watch-folder__name').textContent,"
        "  shown: name.width > 0 && name.height > 0, inside,"
        "  above: box(tile).bottom < box(document.querySelector('.watch-activity h4')).top,"
        "  tooltip: tile.closest('[title]') !== null};");
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(*layout, json({{"name", "Interviews"},
                             {"shown", true},
                             {"inside", true},
                             {"above", true},
                             {"tooltip", false}}));
    (void)page_->save_screenshot("42-watch-folders-actions.png");
    ASSERT_TRUE(
        page_->run("document.querySelector('[aria-label=\"Output format: SRT\"]').click();"));
    wait_for(*page_,
             "[...document.querySelectorAll('[role=listbox] [role=option]')].map((o) => "
             "o.textContent).join('|') === 'Text|SRT|VTT' && "
             "document.querySelector('[role=listbox]').getBoundingClientRect().width >= 144",
             10000);
    (void)page_->save_screenshot("42-watch-folders-format-menu.png");
}

// A word added through the dialog is stored by the program and listed from its answer.
TEST_F(DictateWorkspaceBrowser, AWordAddedToTheDictionaryIsListedFromTheProgram) {
    ASSERT_NO_FATAL_FAILURE(open_main());
    ASSERT_NO_FATAL_FAILURE(show("corrections"));
    wait_for(*page_,
             "document.querySelector('[data-section=corrections]')?.innerText.includes('No "
             "dictionary entries yet.')",
             10000);
    ASSERT_NO_FATAL_FAILURE(click("+ Add new"));
    wait_for(*page_, "document.activeElement?.placeholder === 'e.g. open ai'", 5000);
    ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", "open ai"}}));
    ASSERT_TRUE(
        page_->run("document.querySelector('input[placeholder=\"e.g. OpenAI\"]').focus();"));
    ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", "OpenAI"}}));
    ASSERT_NO_FATAL_FAILURE(click("Add word"));
    wait_for(*page_,
             "[...document.querySelectorAll('input[aria-label=Corrected]')].some((i) => i.value "
             "=== 'OpenAI')",
             10000);
    (void)page_->save_screenshot("42-dictionary.png");
}

// A recording dropped from the file manager is cleaned by the program, and the page offers the
// cleaned file it wrote.
TEST_F(DictateWorkspaceBrowser, ADroppedRecordingIsEnhancedByTheProgram) {
    const auto recording = home_.root() / "noisy memo.wav";
    const auto made =
        run_process({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", recording.string(), "synth",
                     "1", "sine", "440", "whitenoise", "vol", "0.3"});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_NO_FATAL_FAILURE(open_main());
    ASSERT_NO_FATAL_FAILURE(show("enhance-audio"));
    wait_for(*page_,
             "document.querySelector('[data-section=\"enhance-audio\"]')?.innerText.includes('Drop "
             "audio or video to remove background noise')",
             10000);
    ASSERT_NO_FATAL_FAILURE(drop_file(recording));
    wait_for(*page_,
             "document.querySelector('.enhance-result') !== null || "
             "document.querySelector('.enhance-error') !== null",
             60000);
    (void)page_->save_screenshot("42-enhance-audio.png");
    const auto text = section_text("enhance-audio");
    EXPECT_NE(text.find("Enhanced audio ready"), std::string::npos) << text;
    const auto output = page_->run(
        "return document.querySelector('.enhance-result .enhance-note')?.textContent ?? '';");
    ASSERT_TRUE(output && output->is_string());
    EXPECT_TRUE(fs::exists(output->get<std::string>())) << output->get<std::string>();
}

// A text document dropped on the Reader is read by the program and shown by sections, and the
// library keeps it.
TEST_F(DictateWorkspaceBrowser, ADroppedDocumentIsReadByTheProgramAndKeptInTheLibrary) {
    const auto text = home_.root() / "field notes.txt";
    write_file(text,
               "Field notes\n\nThe river was high after the rain, so we crossed at the "
               "old bridge.\n");
    ASSERT_NO_FATAL_FAILURE(drop_on_reader(
        text,
        "document.querySelector('.reader-text')?.innerText.includes('we crossed at the old "
        "bridge')"));
    (void)page_->save_screenshot("42-reader.png");
    const auto shown = section_text("reader");
    EXPECT_NE(shown.find("we crossed at the old bridge"), std::string::npos) << shown;
    // Reading aloud asks the program for each passage's audio; it tells why it cannot.
    ASSERT_NO_FATAL_FAILURE(click("Play"));
    const auto refusal = reader_error();
    EXPECT_FALSE(refusal.empty());
    std::cout << "[ READER   ] " << refusal << "\n";
    ASSERT_NO_FATAL_FAILURE(choose("Document"));
    wait_for(*page_,
             "document.querySelector('[aria-label=\"Reader library\"]')?.innerText.includes('field "
             "notes.txt')",
             5000);
}

// A PDF opened on the Reader is drawn page by page by the program, and the passage being read is
// shaded over the drawn page where its words are.
TEST_F(DictateWorkspaceBrowser, APdfPageIsDrawnByTheProgramWithThePassageBeingReadShaded) {
    const auto pdf = home_.root() / "river.pdf";
    const auto made =
        run_process({"/usr/bin/python3", "-c",
                     "import fitz, sys\nd = fitz.open()\np = d.new_page(width=300, height=200)\n"
                     "p.insert_text((20, 40), 'Field notes', fontsize=14)\n"
                     "p.insert_text((20, 80), 'The river was high after the rain.', fontsize=12)\n"
                     "d.save(sys.argv[1])",
                     pdf.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_NO_FATAL_FAILURE(
        drop_on_reader(pdf, "document.querySelector('[aria-label=\"Reader layout\"]') !== null"));
    ASSERT_NO_FATAL_FAILURE(choose("Page"));
    wait_for(*page_,
             "document.querySelector('.reader-page img')?.src.startsWith('data:image/png;base64,') "
             "|| document.querySelector('.reader-error') !== null",
             60000);
    const auto drawn = page_->run(
        "const img = document.querySelector('.reader-page img');"
        "return img ? img.naturalWidth : document.querySelector('.reader-error').textContent;");
    ASSERT_TRUE(drawn && drawn->is_number()) << (drawn ? drawn->dump() : "no answer");
    EXPECT_EQ(drawn->get<int>(), 600);  // 300 points at scale 2

    // The shading appears as soon as reading starts; it is recorded when it is drawn, since
    // this windowless program then refuses the page the unit's audio file.
    ASSERT_TRUE(page_->run(
        "window.__passages = [];"
        "new MutationObserver(() => {"
        "  const shade = document.querySelector('.reader-page__passage');"
        "  const word = document.querySelector('.reader-page__word');"
        "  if (shade && word) window.__passages.push({ shade: shade.style.cssText, word: "
        "word.style.cssText });"
        "}).observe(document.body, { childList: true, subtree: true });"));
    ASSERT_NO_FATAL_FAILURE(click("Play"));
    wait_for(*page_, "window.__passages.length > 0", 20000);
    (void)page_->save_screenshot("42-reader-page.png");
    const auto seen = page_->run("return window.__passages[0];");
    ASSERT_TRUE(seen && seen->is_object()) << (seen ? seen->dump() : "no answer");
    // "Field notes" is the first unit: the shade starts at x = 20 of 300 points.
    const auto shade = (*seen)["shade"].get<std::string>();
    EXPECT_NE(shade.find("left: 6.6"), std::string::npos) << shade;
    EXPECT_NE((*seen)["word"].get<std::string>().find("left: 6.6"), std::string::npos)
        << (*seen)["word"];
    std::cout << "[ READER   ] " << reader_error() << "\n";
}

// The model hub's recognition tab on this computer: the offline recogniser is on it and in use,
// the models that cannot run here come last and say why, and only a row with a source to fetch
// and verify offers its download.
TEST_F(DictateWorkspaceBrowser, TheHubsRecognitionTabShowsWhatRunsHereFirst) {
    auto hub = open_browser_view(*app_, home_.root() / "profile-hub", ui::kModelHubWindowLabel,
                                 "/src/detail/index.html?section=model-hub");
    ASSERT_TRUE(hub) << hub.error();
    auto& page = **hub;
    wait_for(page, "document.querySelector('#model-hub-tab-stt') !== null", 10000);
    ASSERT_TRUE(page.run("document.querySelector('#model-hub-tab-stt').click(); return true;"));
    const std::string panel = "document.querySelector('#model-hub-panel-stt')";
    wait_for(page,
             panel + "?.querySelector('.model-card__unavailable') != null && " + panel +
                 ".querySelector('[data-testid=downloaded-models]').textContent.includes("
                 "'Built-in (Whisper Base)')",
             15000);
    const auto cards = page.run(
        "return [...document.querySelectorAll('#model-hub-panel-stt "
        "[data-testid=available-models] .catalog-card')].map((card) => ({"
        "  title: card.querySelector('.catalog-card__title').textContent,"
        "  reason: card.querySelector('.model-card__unavailable')?.textContent ?? null }));");
    ASSERT_TRUE(cards && cards->is_array() && !cards->empty()) << (cards ? cards->dump() : "");
    bool unavailable_seen = false;
    for (const auto& card : *cards) {
        if (!card["reason"].is_null()) {
            unavailable_seen = true;
            if (card["title"].get<std::string>().ends_with("(MLX)")) {
                EXPECT_EQ(card["reason"],
                          "MLX models need the MLX runtime and their converted models, which this "
                          "build does not "
                          "have for Linux; this computer cannot run them.");
            }
            continue;
        }
        EXPECT_FALSE(unavailable_seen) << card["title"] << " comes after a model that cannot run";
    }
    EXPECT_TRUE(unavailable_seen);

    // No row offers a download that cannot be fetched and verified: the rows whose files come
    // from a server this build does not know say so before any click and have no button.
    const auto offers = page.run(
        "return Object.fromEntries([...document.querySelectorAll('#model-hub-panel-stt "
        "[data-testid=available-models] .catalog-card')].map((card) => ["
        "  card.querySelector('.catalog-card__title').textContent,"
        "  card.querySelector('.catalog-card__acquire button') !== null]));");
    ASSERT_TRUE(offers && offers->is_object()) << (offers ? offers->dump() : "");
    // Whisper Medium Q4_1 and Parakeet V3 are made from their makers' own checkpoints.
    for (const char* row : {"Moonshine Base", "Whisper Medium Q4_1", "Parakeet V3"}) {
        EXPECT_EQ((*offers)[row], true) << row << ": " << offers->dump();
    }
    for (const char* row :
         {"Parakeet V2", "SenseVoice", "GigaAM v3", "Breeze ASR", "Moonshine V2 Tiny"}) {
        EXPECT_EQ((*offers)[row], false) << row;
    }
    for (const auto& card : *cards) {
        if (card["title"] == "Parakeet V2") {
            EXPECT_EQ(card["reason"],
                      "Parakeet V2 cannot be downloaded: the model hub here does not serve "
                      "nvidia/parakeet-tdt-0.6b-v2, the checkpoint Wim Dax would make it from. "
                      "Place its folder among the models, or set WIM_DAX_STT_MODELS_BASE_URL to a "
                      "mirror of its archive.");
        }
    }
    (void)page.save_screenshot("43-hub-recognition-models.png");
}

}  // namespace
}  // namespace wim_dax::test
