// Correction learning, the focused field's screen context and a phrase key in the running
// program, on a desktop of the test's own: a private X server with openbox, a session bus whose
// activation starts the accessibility bus, a PulseAudio daemon whose microphone hears what plays
// into its sink, and a GTK window with an entry on that bus. A signalled dictation is pasted into
// the entry and the user's keys, sent with XTest, change it afterwards.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "support/background_process.h"
#include "support/build_paths.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The WM_CLASS the window claims: its own program name, or a chat application's.
constexpr const char* kPlainClass = nullptr;
constexpr const char* kChatClass = "Slack";

struct LearnedRow {
    std::string original;
    std::string corrected;
    std::string source_kind;
    std::optional<std::string> source_app;
    bool operator==(const LearnedRow&) const = default;
};

void PrintTo(const LearnedRow& row, std::ostream* out) {
    *out << row.original << " -> " << row.corrected << " (" << row.source_kind << ", "
         << row.source_app.value_or("no app") << ")";
}

class FieldDesktopApp : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        DictationDesktopTest::SetUp();
        home_.set_env("WIM_DAX_LOG",
                      "info,wim_dax::actions=debug,wim_dax::correction_tracker=debug");
    }

    void TearDown() override {
        window_.reset();
        DictationDesktopTest::TearDown();
    }

    void start_app(const std::function<void(nlohmann::json&)>& change) {
        launch_app(change);
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    }

    void open_field(const char* window_class, const std::string& text, const char* kind) {
        std::vector<std::string> argv = {FIELD_WINDOW_PATH};
        if (window_class)
            argv.push_back(std::string("--class=") + window_class);
        argv.insert(argv.end(), {text, "another field", kind});
        window_ = std::make_unique<test::BackgroundProcess>(argv);
        ASSERT_TRUE(window_->wait_for_output("ready", 60s)) << window_->output();
    }

    void dictate_into_the_field(const std::string& field_afterwards, std::size_t nth = 1) {
        ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_, nth));
        ASSERT_NO_FATAL_FAILURE(expect_field(field_afterwards));
    }

    // A first dictation into a plain field, whose class names no application the classifier
    // knows.
    void dictate_into_a_plain_field() {
        ASSERT_NO_FATAL_FAILURE(
            start_app([](nlohmann::json& s) { s["screen_context_enabled"] = false; }));
        ASSERT_NO_FATAL_FAILURE(open_field(kPlainClass, "", "plain"));
        ASSERT_NO_FATAL_FAILURE(dictate_into_the_field(test::kGoForwardText));
    }

    // The user's fix of the misheard last word: "meters" retyped as "metres".
    void fix_the_last_word() {
        ASSERT_NO_FATAL_FAILURE(xdotool({"key", "BackSpace", "BackSpace", "BackSpace"}));
        ASSERT_NO_FATAL_FAILURE(xdotool({"type", "res"}));
        ASSERT_NO_FATAL_FAILURE(expect_field("go forward ten metres"));
    }

    void dictate_into_a_new_field(const std::string& field_afterwards, std::size_t nth) {
        window_.reset();
        ASSERT_NO_FATAL_FAILURE(open_field(kPlainClass, "", "plain"));
        ASSERT_NO_FATAL_FAILURE(dictate_into_the_field(field_afterwards, nth));
    }

    // The focus moves to the window's other entry, which ends the watch of the first.
    void leave_the_field() {
        window_->send_signal(SIGUSR1);
        ASSERT_TRUE(window_->wait_for_output("moved", test::kLogWait)) << window_->output();
        ASSERT_TRUE(app_->wait_for_output("User switched away from field during monitoring",
                                          test::kLogWait))
            << app_->output();
    }

    void expect_field(const std::string& text) {
        ASSERT_TRUE(window_->wait_for_output("changed " + text + "\n", 20s))
            << window_->output() << app_->output();
    }

    static void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        const auto ran = test::run_process(args);
        ASSERT_EQ(ran.exit_code, 0) << ran.output;
    }

    // The watches have read the field's new text of `chars` characters a few times.
    void expect_read(std::size_t chars) {
        ASSERT_TRUE(app_->wait_for_output(
            "Read " + std::to_string(chars) + " chars from field text", 20s, 4))
            << app_->output();
    }

    // A dictation into a chat field, a letter added to its second word by the user, and that
    // edit seen by the watches.
    void fix_a_chat_message() {
        ASSERT_NO_FATAL_FAILURE(
            start_app([](nlohmann::json& s) { s["screen_context_enabled"] = false; }));
        ASSERT_NO_FATAL_FAILURE(open_field(kChatClass, "", "chat"));
        ASSERT_NO_FATAL_FAILURE(dictate_into_the_field(test::kGoForwardText));
        ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+Left", "ctrl+Left", "Left"}));
        ASSERT_NO_FATAL_FAILURE(xdotool({"type", "s"}));
        ASSERT_NO_FATAL_FAILURE(expect_field("go forwards ten meters"));
        ASSERT_NO_FATAL_FAILURE(expect_read(22));
    }

    // The store has written the learned pair; the monitor reports its finds before that.
    void expect_stored(const std::string& original, const std::string& corrected) {
        ASSERT_TRUE(app_->wait_for_output(
            "Learned observed correction '" + original + "' → '" + corrected + "'", 20s))
            << app_->output();
    }

    std::vector<LearnedRow> learned() const {
        std::vector<LearnedRow> rows;
        auto connection = sqlite::Connection::open(data_dir() / "corrections.db");
        EXPECT_TRUE(connection) << connection.error().message;
        auto row = connection->prepare(
            "SELECT original, corrected, source_kind, source_app FROM auto_corrections ORDER BY "
            "id");
        EXPECT_TRUE(row) << row.error().message;
        while (row && row->step().value_or(false))
            rows.push_back({row->column_text(0), row->column_text(1), row->column_text(2),
                            test::nullable_text(*row, 3)});
        return rows;
    }

    std::optional<test::FieldSnapshotColumns> final_snapshot() const {
        return test::final_field_snapshot(data_dir() / "history.db");
    }

    std::optional<nlohmann::json> screen_context_metadata() const {
        auto connection = sqlite::Connection::open(data_dir() / "history.db");
        EXPECT_TRUE(connection) << connection.error().message;
        auto row = connection->query_row(
            "SELECT screen_context_metadata FROM transcription_history WHERE id = 1");
        if (!row || !*row)
            return std::nullopt;
        const auto text = test::nullable_text(**row, 0);
        return text ? std::optional(nlohmann::json::parse(*text)) : std::nullopt;
    }

    std::unique_ptr<test::BackgroundProcess> window_;
};

using CorrectionLearningDesktop = FieldDesktopApp;
using ContextCaptureX11 = FieldDesktopApp;

// The window's class names no application the classifier knows, so the field is watched for
// the whole window of an unknown application and learned from its final text.
TEST_F(CorrectionLearningDesktop, TheUsersFixOfOneWordIsLearnedAndKeptInTheSnapshot) {
    ASSERT_NO_FATAL_FAILURE(dictate_into_a_plain_field());
    ASSERT_NO_FATAL_FAILURE(fix_the_last_word());
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Return"}));

    ASSERT_TRUE(app_->wait_for_output("Detected 1 correction(s) for span", 60s)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(expect_stored("meters", "metres"));
    EXPECT_EQ(learned(), (std::vector<LearnedRow>{
                             {"meters", "metres", "observed_edit", std::string("Field_window")}}));
    const auto snapshot = final_snapshot();
    ASSERT_TRUE(snapshot) << app_->output();
    EXPECT_EQ(snapshot->status, "captured") << app_->output();
    EXPECT_EQ(snapshot->text, "go forward ten metres");
}

// A chat field that Return sends and empties: the fix is learned from the last text before it
// emptied, at once.
TEST_F(CorrectionLearningDesktop, AChatMessageSentWithReturnIsLearnedFromItsLastText) {
    ASSERT_NO_FATAL_FAILURE(fix_a_chat_message());
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "Return"}));
    ASSERT_TRUE(window_->wait_for_output("sent go forwards ten meters", test::kLogWait))
        << window_->output();

    ASSERT_TRUE(app_->wait_for_output("Interpreting empty field as submit", test::kLogWait))
        << app_->output();
    ASSERT_TRUE(app_->wait_for_output("Detected 1 correction(s) for span", test::kLogWait))
        << app_->output();
    ASSERT_NO_FATAL_FAILURE(expect_stored("forward", "forwards"));
    EXPECT_EQ(learned(), (std::vector<LearnedRow>{
                             {"forward", "forwards", "observed_edit", std::string(kChatClass)}}));
    const auto snapshot = final_snapshot();
    ASSERT_TRUE(snapshot) << app_->output();
    EXPECT_EQ(snapshot->status, "skipped");
    EXPECT_EQ(snapshot->text, "go forwards ten meters");
}

// The same fix, then the whole message deleted: the user threw the text away, nothing is
// learned.
TEST_F(CorrectionLearningDesktop, AChatMessageDeletedWithBackspaceTeachesNothing) {
    ASSERT_NO_FATAL_FAILURE(fix_a_chat_message());
    // The field snapshot looks every half second: a user's pause lets it see the fixed text.
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_NO_FATAL_FAILURE(expect_field(""));

    ASSERT_TRUE(app_->wait_for_output("(clear_kind: InstantClear, app_behavior: Ephemeral)",
                                      test::kLogWait))
        << app_->output();
    EXPECT_TRUE(learned().empty());
    EXPECT_EQ(app_->output().find("Detected 1 correction(s)"), std::string::npos);
    const auto snapshot = final_snapshot();
    ASSERT_TRUE(snapshot) << app_->output();
    EXPECT_EQ(snapshot->status, "skipped");
    EXPECT_EQ(snapshot->text, "go forwards ten meters");
}

// A user who goes on writing after a dictation: the letters typed right after the pasted text
// teach nothing, and the next dictation is pasted as heard.
using TypingOnTeachesNothing = FieldDesktopApp;

TEST_F(TypingOnTeachesNothing, ALetterTypedRightAfterThePasteIsNoCorrection) {
    ASSERT_NO_FATAL_FAILURE(dictate_into_a_plain_field());
    ASSERT_NO_FATAL_FAILURE(xdotool({"type", "z"}));
    ASSERT_NO_FATAL_FAILURE(expect_field("go forward ten metersz"));
    ASSERT_NO_FATAL_FAILURE(expect_read(22));
    ASSERT_NO_FATAL_FAILURE(leave_the_field());
    ASSERT_TRUE(app_->wait_for_output("No corrections detected for span", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(learned().empty());

    ASSERT_NO_FATAL_FAILURE(dictate_into_a_new_field(test::kGoForwardText, 2));
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].pasted_text, test::kGoForwardText);
}

// The user's fix of a misheard word is still learned, as an observed edit of the window's
// application (which the Corrections tab lists with it), and applies to the next dictation.
TEST_F(TypingOnTeachesNothing, AFixOfOneWordIsLearnedAndAppliedToTheNextDictation) {
    ASSERT_NO_FATAL_FAILURE(dictate_into_a_plain_field());
    ASSERT_NO_FATAL_FAILURE(fix_the_last_word());
    ASSERT_NO_FATAL_FAILURE(expect_read(21));
    ASSERT_NO_FATAL_FAILURE(leave_the_field());
    ASSERT_NO_FATAL_FAILURE(expect_stored("meters", "metres"));
    EXPECT_EQ(learned(), (std::vector<LearnedRow>{
                             {"meters", "metres", "observed_edit", std::string("Field_window")}}));

    ASSERT_NO_FATAL_FAILURE(dictate_into_a_new_field("go forward ten metres", 2));
}

// More than the entry shows, so that only the accessibility read can hand all of it over.
constexpr const char* kFieldText =
    "Agenda for the Wilbur Orchard planning review, draft three, shared with the regional team";

TEST_F(ContextCaptureX11, TheFocusedFieldJoinsTheScreenContextOfADictation) {
    ASSERT_NO_FATAL_FAILURE(start_app([](nlohmann::json& s) {
        s["screen_context_stale_threshold_ms"] = 60000;
        s["screen_context_pause_on_idle"] = false;
    }));
    ASSERT_NO_FATAL_FAILURE(open_field(kPlainClass, kFieldText, "plain"));
    // The words heard may lean on the screen's text; only the context is judged here.
    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));

    const auto metadata = screen_context_metadata();
    ASSERT_TRUE(metadata) << app_->output();
    ASSERT_TRUE(metadata->at("summary").is_string()) << metadata->dump();
    EXPECT_NE(metadata->at("summary").get<std::string>().find(kFieldText), std::string::npos)
        << metadata->dump();
    EXPECT_EQ(metadata->at("active_app_bundle_id"), "Field_window") << metadata->dump();
}

// A new user's phrase key, stored as the Phrase Keys page stores it: saying its trigger into
// another program's field pastes the expansion there.
using PhraseKeyDesktop = FieldDesktopApp;

TEST_F(PhraseKeyDesktop, TheSpokenTriggerIsPastedAsItsExpansion) {
    ASSERT_NO_FATAL_FAILURE(start_app([](nlohmann::json& s) {
        s["screen_context_enabled"] = false;
        s["snippets_enabled"] = true;
        s["snippets"] = nlohmann::json::array({{{"id", "snippet_1765000000000_abcdef"},
                                                {"trigger", test::kGoForwardText},
                                                {"expansion", "Large oat latte please"},
                                                {"enabled", true}}});
    }));
    ASSERT_NO_FATAL_FAILURE(open_field(kPlainClass, "", "plain"));
    ASSERT_NO_FATAL_FAILURE(dictate_into_the_field("Large oat latte please"));
}

}  // namespace
}  // namespace wim_dax::app
