/*
 * Exercises capturing the selected text of the front application, by a simulated copy, by the
 * primary selection of some terminals, and by an accessibility read. In the copy tests a
 * CaptureDesk joins a scripted clipboard to an application that answers Control+C; a test sets the
 * old clipboard and the selection, calls capture_selected_text, then checks the result, the
 * recorded key steps and that the old clipboard is back. Failures injected into the keys, the
 * clipboard or the display must come back as exact sentences. The accessibility tests call
 * read_ax_selected_text directly, with scripted trust, reads and front pids.
 */
#include <set>

#include <chrono>

#include <gtest/gtest.h>

#include "actions/selection/ax_selection.h"
#include "actions/selection/selection_capture.h"
#include "platform/accessibility/headless_accessibility.h"
#include "selection_fixture.h"

namespace wim_dax::actions::selection {
namespace {

using accessibility::HeadlessAccessibility;
using accessibility::SelectedTextRead;
using Kind = accessibility::SelectedTextRead::Kind;
using test_support::CaptureDesk;
using test_support::ScriptedFrontApp;
using test_support::text_contents;

// The whole recording of one complete copy. Tests compare it for equality, so an extra, missing or
// reordered step fails them. A step that was made to fail is recorded too, which is why two of the
// key failure cases expect this same list.
const std::vector<std::string> kCopySteps = {"press Control", "click key 54", "release Control"};

// Lower-case hexadecimal groups of 8-4-4-4-12 with the version 4 and RFC 4122 variant bits.
bool is_uuid_v4(std::string_view id) {
    // The length test must come first, because it keeps the two index reads in range. The version
    // digit opens the third group, at 8+1+4+1 = 14, and the variant digit opens the fourth, at
    // 14+4+1 = 19.
    if (id.size() != 36 || id[14] != '4' || std::string_view("89ab").find(id[19]) == id.npos) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Each dash follows the groups before it: 8, then 8+1+4 = 13, then 18, then 23. At these
        // positions only a dash passes, and elsewhere only a digit or a to f, so upper case is
        // refused.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

TEST(SelectionCapture, SentinelIsPrefixedVersionFourUuidAndNewEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string sentinel = make_copy_sentinel();
        // This stops the test on a wrong prefix, so the substr below never starts past the end.
        // The prefix is 22 characters long, and what follows it is the UUID.
        ASSERT_TRUE(sentinel.starts_with("wim-dax-copy-sentinel-")) << sentinel;
        EXPECT_TRUE(is_uuid_v4(std::string_view(sentinel).substr(22))) << sentinel;
        seen.insert(sentinel);
    }
    // A set drops duplicates, so a size of 20 means that no two sentinels were equal.
    EXPECT_EQ(seen.size(), 20u);
}

// One simulated copy: what the application would copy, whether the clipboard can report its change
// count, and the text the capture should return, where none means a success with nothing selected.
struct CopyCase {
    const char* name;
    std::optional<std::string> app_selection;  // none: the app ignores Control+C
    // When false, ScriptedClipboard::change_count answers nothing, so the capture has to manage
    // without it.
    bool count_known;
    std::optional<std::string> expected;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionCaptureCopy : public ::testing::TestWithParam<CopyCase> {};

// The old text must be back in every case, also when the application ignored the copy: the capture
// puts a sentinel on the clipboard before it sends the keys, and that must not stay behind.
TEST_P(SelectionCaptureCopy, ReturnsTheCopyAndPutsTheOldTextBack) {
    const CopyCase& c = GetParam();
    CaptureDesk desk;
    desk.clipboard_from_outside(text_contents("what the user copied"));
    desk.board->count_known = c.count_known;
    desk.app->selection = c.app_selection;

    const SelectionResult result = capture_selected_text(desk.services);

    // The result is dereferenced below, so an error has to end the test here. It holds two layers:
    // the outer one tells failure from success, the inner one tells text from no selection.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, c.expected);
    EXPECT_EQ(desk.board->read_text().value(), "what the user copied");
    // The same three steps are expected even when nothing was copied, so a silent application does
    // not make the capture send the copy again.
    EXPECT_EQ(desk.app->keys.steps(), kCopySteps);
}

// The white space case does reach the clipboard as a real copy, yet counts as no selection. In the
// last case the text alone could not show that a copy took place, because old and new are equal;
// only the change count does.
INSTANTIATE_TEST_SUITE_P(
    SelectionCapture, SelectionCaptureCopy,
    ::testing::Values(CopyCase{"CopiedText", "quick", true, "quick"},
                      CopyCase{"AppIgnoresCopy", std::nullopt, true, std::nullopt},
                      CopyCase{"OnlyWhiteSpace", " \n\t ", true, std::nullopt},
                      // Without a change count the sentinel tells a real copy from none.
                      CopyCase{"CopiedTextWithoutCount", "quick", false, "quick"},
                      CopyCase{"AppIgnoresCopyWithoutCount", std::nullopt, false, std::nullopt},
                      // The count sees a copy of the very text the clipboard held.
                      CopyCase{"SameTextCopiedAgain", "what the user copied", true,
                               "what the user copied"}),
    [](const auto& info) { return std::string(info.param.name); });

// In a terminal Control+C interrupts the program running there: the copy key is the
// terminal's own, or none at all where the selection is only the highlighted text.
TEST(SelectionCapture, TheFrontApplicationsCopyKeyIsSentAndNeverControlCToATerminal) {
    // The modifiers are released in the reverse order of their presses. CopyingApp looks only at
    // Control and the C key, so this longer chord copies its selection as well.
    const std::vector<std::string> shifted_copy = {"press Control", "press Shift", "click key 54",
                                                   "release Shift", "release Control"};
    const struct {
        const char* name;
        const char* app_id;
        // Becomes the clipboard's primary text. It reads "stale" where keys are expected, so a
        // capture that wrongly took the primary selection would not return "quick".
        std::optional<std::string> highlighted;
        bool primary_kept;
        // An empty list means that no key may be sent, and the loop then also requires that the
        // clipboard was not written.
        std::vector<std::string> steps;
        std::optional<std::string> expected;
    } cases[] = {
        {"a text editor", "org.gnome.TextEditor", "stale", true, kCopySteps, "quick"},
        {"a VTE terminal", "gnome-terminal-server", "stale", true, shifted_copy, "quick"},
        {"konsole, by its app id", "org.kde.konsole", std::nullopt, true, shifted_copy, "quick"},
        {"xterm, by its X11 class", "XTerm", "highlighted words", true, {}, "highlighted words"},
        {"xterm with nothing highlighted", "xterm", std::nullopt, true, {}, std::nullopt},
        {"xterm with blanks highlighted", "uxterm", " \n ", true, {}, std::nullopt},
        {"xterm on a desktop without a primary selection", "xterm", "x", false, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDesk desk;
        desk.clipboard_from_outside(text_contents("what the user copied"));
        // The application would always answer a copy with "quick", so the result shows the route
        // taken: "quick" came through the keys, "highlighted words" from the primary selection.
        desk.app->selection = "quick";
        desk.board->primary = c.highlighted;
        desk.board->primary_kept = c.primary_kept;
        desk.services.front_app = std::make_shared<test_support::NamedFrontApp>(c.app_id);
        // Taken after the outside text was placed, so a later difference can come only from the
        // capture itself.
        const auto changes = desk.board->change_count();

        const SelectionResult result = capture_selected_text(desk.services);

        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(desk.app->keys.steps(), c.steps);
        EXPECT_EQ(desk.board->read_text().value(), "what the user copied");
        // Comparing the text is not enough here, since writing a sentinel and restoring the old
        // text would leave it equal. The count reveals such a round trip.
        if (c.steps.empty()) {
            EXPECT_EQ(desk.board->change_count(), changes) << "the clipboard was written";
        }
    }
}

TEST(SelectionCapture, ImageOnTheClipboardIsOfferedAgainAfterTheCapture) {
    CaptureDesk desk;
    // The explicit length of 16 is needed because the data holds zero bytes; without it the string
    // would end at the first one, after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const clipboard::ClipboardContents before{{{"image/png", png}, {"TARGETS", "image/png"}}};
    desk.clipboard_from_outside(before);
    desk.app->selection = "quick";

    EXPECT_EQ(capture_selected_text(desk.services).value(), "quick");

    // The whole contents are compared, both targets included, so a restore that kept only text
    // would fail. The next check shows that neither the sentinel nor "quick" was left as an added
    // text target.
    EXPECT_EQ(desk.board->read_all().value(), before);
    EXPECT_EQ(desk.board->read_text().value(), std::nullopt);
}

// A held dictation's probe runs while its shortcut's Space is down: the copy would go to the
// shortcut's grabber, so nothing is sent and nothing is copied, and the modifiers stay held.
TEST(SelectionCapture, AKeyStillHeldSendsNoCopyAndCopiesNothing) {
    CaptureDesk desk;
    desk.app->selection = "quick";
    // Holding both modifiers and another key makes the capture wait for release. These keys are
    // never let go in this test, so the wait has to run to its limit.
    desk.app->keys.hold_keys(input_synthesis::HeldKeys{{37, 64}, {65}});
    const auto started = std::chrono::steady_clock::now();
    const SelectionResult result = capture_selected_text(desk.services);
    ASSERT_TRUE(result) << result.error();
    // Running out of time is a success without a selection, not an error, so a caller handles it
    // like an application with nothing selected.
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(desk.app->keys.steps().empty());
    // The clock was read just before the call, so the elapsed time covers the whole wait. Giving
    // up early would fail here even though the other results would look the same.
    EXPECT_GE(std::chrono::steady_clock::now() - started, input_synthesis::kHandsOffLimit)
        << "the user had the whole wait to let go";
}

TEST(SelectionCapture, EmptyClipboardGetsAnEmptyTextBack) {
    CaptureDesk desk;
    desk.app->selection = "quick";
    EXPECT_EQ(capture_selected_text(desk.services).value(), "quick");
    // The clipboard held nothing at first, and afterwards it holds a text of length zero, not an
    // absent one. The copied "quick" must not remain there.
    EXPECT_EQ(desk.board->read_text().value(), "");
}

struct KeyFailureCase {
    const char* name;
    // Counts key steps from zero: 0 is the press of Control, 1 the click of C, 2 the release of
    // Control.
    std::size_t failing_step;
    std::string expected;
    std::vector<std::string> steps;
};

void PrintTo(const KeyFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionCaptureKeyFailure : public ::testing::TestWithParam<KeyFailureCase> {};

// In the release case the click has already put "quick" on the clipboard when the error occurs.
// The capture must still report the error instead of that text, and still put "old" back.
TEST_P(SelectionCaptureKeyFailure, ReturnsTheStepsSentenceAndRestores) {
    const KeyFailureCase& c = GetParam();
    CaptureDesk desk;
    desk.clipboard_from_outside(text_contents("old"));
    desk.app->selection = "quick";
    desk.app->keys.fail_step(c.failing_step, "device gone");

    const SelectionResult result = capture_selected_text(desk.services);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(desk.board->read_text().value(), "old");
    EXPECT_EQ(desk.app->keys.steps(), c.steps);
}

// After a failed press nothing follows, since Control never went down. After a failed click the
// release must still be sent, or Control would stay held for the user; the error returned is then
// the click's.
INSTANTIATE_TEST_SUITE_P(
    SelectionCapture, SelectionCaptureKeyFailure,
    ::testing::Values(
        KeyFailureCase{"Press", 0, "Failed to press modifier key: device gone", {"press Control"}},
        KeyFailureCase{"ClickReleasesControl", 1, "Failed to click C key: device gone", kCopySteps},
        KeyFailureCase{"Release", 2, "Failed to release modifier key: device gone", kCopySteps}),
    [](const auto& info) { return std::string(info.param.name); });

// Two failures that come early: no key synthesis at all, and a clipboard that refuses the
// sentinel. Neither may go on to the next stage.
TEST(SelectionCapture, FailuresBeforeTheSentinelLeaveTheClipboardUntouched) {
    CaptureServices no_keys{
        .clipboard = std::make_shared<clipboard::HeadlessClipboard>(),
        .input = std::make_shared<input_synthesis::InputSynthesisState>(
            []() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
                return std::unexpected("Failed to open the X display for key synthesis.");
            })};
    EXPECT_EQ(capture_selected_text(no_keys).error(),
              "Failed to open the X display for key synthesis.");
    // A count still at zero shows that the keys are obtained before the clipboard is written; in
    // the other order the sentinel would already have replaced the user's contents.
    EXPECT_EQ(no_keys.clipboard->change_count(), 0u);

    CaptureDesk desk;
    desk.board->write_error = "no owner window";
    EXPECT_EQ(capture_selected_text(desk.services).error(),
              "Failed to prepare clipboard for selected text capture: no owner window");
    // Sending the copy without a sentinel in place would overwrite a clipboard the capture has not
    // prepared, so a refused write must end it before the first key.
    EXPECT_TRUE(desk.app->keys.steps().empty());
}

// One accessibility read for pid 42: the trust setting, the pids reported in front, the scripted
// reads, and the complete result, whether text, nothing or an error sentence.
struct AxCase {
    const char* name;
    bool trusted;
    // Used up one per query, with the last one repeating. So {42} stays in front throughout, while
    // {42, 7} passes the check before the read and fails the one after it.
    std::vector<std::optional<pid_t>> front_pids;
    std::vector<SelectedTextRead> reads;  // empty: no focused element
    SelectionResult expected;
};

void PrintTo(const AxCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionCaptureAccessibility : public ::testing::TestWithParam<AxCase> {};

TEST_P(SelectionCaptureAccessibility, ReadsTheFocusedSelection) {
    const AxCase& c = GetParam();
    HeadlessAccessibility ax;
    ax.set_trusted(c.trusted);
    ax.set_selection_reads(42, c.reads);
    ScriptedFrontApp front(c.front_pids);
    // Compares value and error alike, so one line covers successes and failures. The pid 42
    // matches the one the reads were scripted for.
    EXPECT_EQ(read_ax_selected_text(ax, front, 42), c.expected);
}

const std::string kUnsupported =
    "This text field does not support automatic selection detection (accessibility error -25205). "
    "Use the "
    "dedicated selection-edit shortcut or turn off automatic selection editing.";

// Most failing cases still script a readable "quick", so that only the condition under test can
// cause the error. A value that is missing or blank is a success without text, while a missing
// focused field is an error.
INSTANTIATE_TEST_SUITE_P(
    SelectionCapture, SelectionCaptureAccessibility,
    ::testing::Values(
        AxCase{"Selected", true, {42}, {{Kind::Text, "quick"}}, "quick"},
        AxCase{"NoValue", true, {42}, {{Kind::NoValue}}, std::nullopt},
        AxCase{"OnlyWhiteSpace", true, {42}, {{Kind::Text, " \n "}}, std::nullopt},
        AxCase{"NotTrusted",
               false,
               {42},
               {{Kind::Text, "quick"}},
               std::unexpected(std::string(kAccessibilityRequired))},
        AxCase{"OtherFrontApp",
               true,
               {7},
               {{Kind::Text, "quick"}},
               std::unexpected("The active application changed before selection capture.")},
        AxCase{"NoFrontApp",
               true,
               {std::nullopt},
               {{Kind::Text, "quick"}},
               std::unexpected("The active application changed before selection capture.")},
        AxCase{"SwitchedDuringRead",
               true,
               {42, 7},
               {{Kind::Text, "quick"}},
               std::unexpected("The active application changed during selection capture.")},
        AxCase{"NoFocusedField",
               true,
               {42},
               {},
               std::unexpected("This application does not expose a focused text field.")},
        AxCase{"Unsupported",
               true,
               {42},
               {{Kind::Unsupported, "", -25205}},
               std::unexpected(kUnsupported)}),
    [](const auto& info) { return std::string(info.param.name); });

// The sentence from the accessibility layer reaches the caller unchanged, with no prefix added,
// unlike the key and clipboard failures of the copy route.
TEST(SelectionCapture, FocusedElementErrorIsPassedThrough) {
    HeadlessAccessibility ax;
    ax.set_focus_error(42, "The accessibility service did not answer in time.");
    ScriptedFrontApp front({42});
    EXPECT_EQ(read_ax_selected_text(ax, front, 42).error(),
              "The accessibility service did not answer in time.");
}

}  // namespace
}  // namespace wim_dax::actions::selection
