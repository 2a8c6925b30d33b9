/*
 * Runs deliver_text without a display: HeadlessOutput supplies a clipboard, a keyboard that
 * records its steps and a front application that the test can name. The tests compare the recorded
 * steps, pauses and clipboard contents with tables of expected values. Putting the old clipboard
 * back happens after deliver_text has returned, so a test that checks at once sees the text in
 * transit, and a test about the restore sleeps for kAfterRestore first. Table cases each build a
 * fresh HeadlessOutput, because steps and pauses add up over calls.
 */
#include "actions/text_output/deliver_text.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "actions/text_output/text_output_fixture.h"
#include "platform/input_synthesis/unreachable_input_synthesis.h"
#include "settings/field/append_trailing_space.h"
#include "settings/field/auto_submit.h"
#include "settings/field/auto_submit_key.h"
#include "settings/field/clipboard_handling.h"
#include "settings/field/external_script_path.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/settings_copy.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"

namespace wim_dax::actions::text_output {
namespace {

using namespace std::chrono_literals;
using settings::AutoSubmitKey;
using settings::ClipboardHandling;
using settings::PasteMethod;
using Steps = std::vector<std::string>;

// Real waiting time that has to exceed the delay before the restore. It serves both ways: to see a
// restore that is due, and to give one that must not happen the time to show itself.
constexpr auto kAfterRestore = 300ms;

// The length is given because the bytes contain a NUL; without it the string would end after six
// of its eight bytes. There is no text target, so a restore that only saved text would lose this
// content.
const clipboard::ClipboardContents kImage{{{"image/png", std::string("\x89PNG\r\n\0\x01", 8)}}};

// Only the method differs from the default settings, so the default paste delay applies and shows
// up as the 60ms pause recorded below.
settings::SettingsCopy with_method(PasteMethod method) {
    settings::SettingsCopy copy;
    settings::AppSettings& settings = *copy;
    settings::field::paste_method(settings) = method;
    return copy;
}

// value() throws when the read itself failed, so a broken clipboard cannot pass for one without
// text. An empty optional means that the clipboard holds no text.
std::optional<std::string> clipboard_text(clipboard::Clipboard& clipboard) {
    return clipboard.read_text().value();
}

TEST(DeliverText, EachMethodSendsItsStepsWithTheTrailingSpace) {
    struct Case {
        PasteMethod method;
        Steps steps;
        // Empty for a method that types the text and leaves the clipboard alone.
        std::optional<std::string> clipboard_during_paste;
    };
    // The recorder calls the paste modifier Command even for the Ctrl methods, and key 55 is the V
    // key. Modifiers are released in the reverse order of pressing.
    const std::vector<Case> cases = {
        {PasteMethod::CtrlV, {"press Command", "click key 55", "release Command"}, "hello "},
        {PasteMethod::CtrlShiftV,
         {"press Command", "press Shift", "click key 55", "release Shift", "release Command"},
         "hello "},
        {PasteMethod::ShiftInsert, {"press Shift", "click Insert", "release Shift"}, "hello "},
        {PasteMethod::Direct, {"type hello "}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(paste_method_log_name(c.method));
        test::HeadlessOutput out;
        auto settings_copy = with_method(c.method);
        settings::AppSettings& settings = *settings_copy;
        settings::field::append_trailing_space(settings) = true;
        ASSERT_TRUE(deliver_text("hello", out.services, settings, std::nullopt));
        EXPECT_EQ(out.keys->steps(), c.steps);
        // Read without waiting, while the text is still there for the paste and the restore has
        // not run.
        EXPECT_EQ(clipboard_text(*out.clipboard), c.clipboard_during_paste);
        if (c.clipboard_during_paste) {
            // The 60ms is the paste delay, which NoDelayIsNoWait removes by setting it to zero;
            // the 100ms pause is there either way.
            EXPECT_EQ(out.recorded_sleeps(), (std::vector<std::chrono::milliseconds>{60ms, 100ms}));
            // Text that is on the clipboard only for the paste carries an extra marker target. A
            // copy that is meant to stay has none, as the exact comparisons in the later tests
            // show.
            EXPECT_EQ(
                out.clipboard->read_all()->targets.at(std::string(clipboard::kTransientTarget)),
                clipboard::kTransientValue);
        }
    }
}

TEST(DeliverText, FailingStepStopsTheSequenceAndReleasesHeldKeys) {
    struct Case {
        PasteMethod method;
        std::optional<AutoSubmitKey> submit;
        // Counts from zero over the recorded steps, and the failing step is recorded too. With
        // "type hi", "press Control", "press Return", "release Return" and "release Control", step
        // 4 is the release of Control.
        std::size_t failing_step;
        std::string error;
        Steps steps;
    };
    // A key is released after a failure only if its press succeeded. When CtrlShiftV fails at step
    // 1, the press of Shift, V is never clicked and Shift is not released, but Command is. When it
    // fails at step 3, the release of Shift, Command must still be released, or it would stay down
    // for the user. A release that fails is not tried again.
    const std::vector<Case> cases = {
        {PasteMethod::CtrlV, {}, 0, "Failed to press modifier key: boom", {"press Command"}},
        {PasteMethod::CtrlV,
         {},
         1,
         "Failed to click V key: boom",
         {"press Command", "click key 55", "release Command"}},
        {PasteMethod::CtrlV,
         {},
         2,
         "Failed to release modifier key: boom",
         {"press Command", "click key 55", "release Command"}},
        {PasteMethod::CtrlShiftV,
         {},
         1,
         "Failed to press Shift key: boom",
         {"press Command", "press Shift", "release Command"}},
        {PasteMethod::CtrlShiftV,
         {},
         2,
         "Failed to click V key: boom",
         {"press Command", "press Shift", "click key 55", "release Shift", "release Command"}},
        {PasteMethod::CtrlShiftV,
         {},
         3,
         "Failed to release Shift key: boom",
         {"press Command", "press Shift", "click key 55", "release Shift", "release Command"}},
        {PasteMethod::ShiftInsert,
         {},
         1,
         "Failed to click Insert key: boom",
         {"press Shift", "click Insert", "release Shift"}},
        {PasteMethod::Direct, {}, 0, "Failed to send text directly: boom", {"type hi"}},
        {PasteMethod::Direct,
         AutoSubmitKey::Enter,
         1,
         "Failed to press Return key: boom",
         {"type hi", "press Return"}},
        {PasteMethod::Direct,
         AutoSubmitKey::Enter,
         2,
         "Failed to release Return key: boom",
         {"type hi", "press Return", "release Return"}},
        {PasteMethod::Direct,
         AutoSubmitKey::CtrlEnter,
         1,
         "Failed to press Control key: boom",
         {"type hi", "press Control"}},
        {PasteMethod::Direct,
         AutoSubmitKey::CtrlEnter,
         2,
         "Failed to press Return key: boom",
         {"type hi", "press Control", "press Return", "release Control"}},
        {PasteMethod::Direct,
         AutoSubmitKey::CtrlEnter,
         4,
         "Failed to release Control key: boom",
         {"type hi", "press Control", "press Return", "release Return", "release Control"}},
        {PasteMethod::Direct,
         AutoSubmitKey::CmdEnter,
         1,
         "Failed to press Meta/Cmd key: boom",
         {"type hi", "press Command"}},
        {PasteMethod::Direct,
         AutoSubmitKey::CmdEnter,
         4,
         "Failed to release Meta/Cmd key: boom",
         {"type hi", "press Command", "press Return", "release Return", "release Command"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        test::HeadlessOutput out;
        ASSERT_TRUE(out.clipboard->write_text("before"));
        out.keys->fail_step(c.failing_step, "boom");
        // The submit key comes after the text, so an early failure must also keep Return from
        // being pressed.
        auto delivered = deliver_text("hi", out.services, *with_method(c.method), c.submit);
        ASSERT_FALSE(delivered);
        EXPECT_EQ(delivered.error(), c.error);
        EXPECT_EQ(out.keys->steps(), c.steps);
    }
    // A failed key stroke leaves the pasted text: no restore follows.
    test::HeadlessOutput out;
    ASSERT_TRUE(out.clipboard->write_text("before"));
    // Step 1 is the click on V, after Command has gone down.
    out.keys->fail_step(1, "boom");
    ASSERT_FALSE(deliver_text("hi", out.services, *with_method(PasteMethod::CtrlV), {}));
    // Nothing is expected to change here; the wait gives a restore that was scheduled by mistake
    // the time to run.
    std::this_thread::sleep_for(kAfterRestore);
    EXPECT_EQ(clipboard_text(*out.clipboard), "hi");
}

TEST(DeliverText, NoneOnlyCopiesWhenAskedAndNeverPressesKeys) {
    for (const auto handling :
         {ClipboardHandling::DontModify, ClipboardHandling::CopyToClipboard}) {
        test::HeadlessOutput out;
        // Counts as the first clipboard change, which is why a count of one at the end proves that
        // delivery wrote nothing, not even the same image again.
        out.clipboard->replace_from_outside(kImage);
        auto settings_copy = with_method(PasteMethod::None);
        settings::AppSettings& settings = *settings_copy;
        settings::field::clipboard_handling(settings) = handling;
        // Submitting is asked for twice, by the setting and by the argument, and still no key may
        // be pressed when the method is None.
        settings::field::auto_submit(settings) = true;
        ASSERT_TRUE(deliver_text("hi", out.services, settings, AutoSubmitKey::Enter));
        EXPECT_TRUE(out.keys->steps().empty());
        if (handling == ClipboardHandling::DontModify) {
            EXPECT_EQ(out.clipboard->read_all().value(), kImage);
            EXPECT_EQ(out.clipboard->change_count(), 1U);
        } else {
            // An exact comparison: the text replaces the image completely, and no marker for
            // passing content is attached because this copy is meant to stay.
            EXPECT_EQ(out.clipboard->read_all().value(),
                      (clipboard::ClipboardContents{{{"UTF8_STRING", "hi"}}}));
        }
    }
}

TEST(DeliverText, KeysThatCannotReachTheFrontAppLeaveTheTextOnTheClipboard) {
    for (const auto method : {PasteMethod::CtrlV, PasteMethod::Direct, PasteMethod::ShiftInsert,
                              PasteMethod::CtrlShiftV}) {
        SCOPED_TRACE(std::string(paste_method_log_name(method)));
        test::HeadlessOutput out;
        // This factory succeeds but yields a keyboard whose keys reach no other application. A
        // factory that fails is a different case, tested in UnavailableInputSynthesisIsTheError.
        out.services.input = std::make_shared<input_synthesis::InputSynthesisState>(
            []() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
                return std::make_unique<input_synthesis::UnreachableInputSynthesis>("no keys");
            });
        out.clipboard->replace_from_outside(kImage);
        auto settings_copy = with_method(method);
        settings::AppSettings& settings = *settings_copy;
        // Asks for a submit key too, which cannot arrive any more than the text can.
        settings::field::auto_submit(settings) = true;
        const auto delivered = deliver_text("hi", out.services, settings, AutoSubmitKey::Enter);
        ASSERT_TRUE(delivered) << delivered.error();
        // Not an error: the caller is told that the text was only copied, so that the user can be
        // asked to paste it.
        EXPECT_EQ(delivered->delivery, Delivery::CopiedOnly);
        // The text has to outlive the time of a restore, since pasting is now left to the user.
        std::this_thread::sleep_for(kAfterRestore);
        const auto left = clipboard_text(*out.clipboard);
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->starts_with("hi")) << "nothing restores the old clipboard over it";
    }
}

// Keys the user holds past the wait would keep or change the paste: a grabbed key keeps every
// key for its grabber, a modifier on the user's keyboard joins the chord. The text stays on the
// clipboard, and the delivery says so; nothing but the attempt to let go of the modifier is sent.
TEST(DeliverText, KeysStillHeldPastTheWaitLeaveTheTextOnTheClipboard) {
    struct Case {
        const char* name;
        // The first list holds modifiers on the user's keyboard, the second other keys: 64 is Alt
        // and 65 is Space in these cases.
        input_synthesis::HeldKeys held;
        PasteMethod method;
        Steps steps;
    };
    // Only the modifier gets a release step. For the held Space nothing is sent, and typing is
    // given up just like pasting.
    const std::vector<Case> cases = {
        {"the shortcut's Space", {{}, {65}}, PasteMethod::CtrlV, {}},
        {"Alt on the user's keyboard", {{64}, {}}, PasteMethod::CtrlV, {"release key 64"}},
        {"Space while typing", {{}, {65}}, PasteMethod::Direct, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeadlessOutput out;
        out.keys->hold_keys(c.held);
        auto settings_copy = with_method(c.method);
        settings::AppSettings& settings = *settings_copy;
        settings::field::auto_submit(settings) = true;
        const auto delivered = deliver_text("hi", out.services, settings, AutoSubmitKey::Enter,
                                            input_synthesis::HandsOffClock::now());
        ASSERT_TRUE(delivered) << delivered.error();
        EXPECT_EQ(delivered->delivery, Delivery::CopiedOnly);
        // Neither the text nor the requested Enter may appear here: a Return sent without the text
        // would submit whatever the application already holds.
        EXPECT_EQ(out.keys->steps(), c.steps);
        EXPECT_EQ(clipboard_text(*out.clipboard), "hi");
    }
}

// A compositor without Xwayland, data control or a portal: the keys reach nobody, or cannot be
// had at all, and the clipboard is this program's own.
TEST(DeliverText, WhereNeitherKeysNorTheClipboardReachOthersNothingIsDelivered) {
    using Factory = std::function<
        std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string>()>;
    // Two different causes that must end alike: here there is a keyboard whose keys reach nobody,
    // below the factory has none to give.
    const Factory unreachable = [] {
        return std::make_unique<input_synthesis::UnreachableInputSynthesis>("no keys");
    };
    const Factory missing =
        []() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
        return std::unexpected(std::string("There is no display to send keys to."));
    };
    // The second value is the part of the log line that names the cause. The delivery result is
    // the same for both, so only the log can tell them apart.
    for (const auto& [keys, logged] :
         {std::pair{unreachable, "(keys reach no other application)"},
          std::pair{missing, "(There is no display to send keys to.)"}}) {
        for (const auto method : {PasteMethod::CtrlV, PasteMethod::Direct}) {
            SCOPED_TRACE(std::string(logged) + " " + std::string(paste_method_log_name(method)));
            // Created before the delivery, so that the messages written during it are captured.
            wim_dax::test::LogCapture logs;
            test::HeadlessOutput out;
            out.services.input = std::make_shared<input_synthesis::InputSynthesisState>(keys);
            // The argument makes this a clipboard that other applications cannot read, so copying
            // is no way out either.
            out.services.clipboard = std::make_shared<clipboard::HeadlessClipboard>(false);
            auto settings_copy = with_method(method);
            settings::AppSettings& settings = *settings_copy;
            settings::field::auto_submit(settings) = true;
            const auto delivered = deliver_text("hi", out.services, settings, AutoSubmitKey::Enter);
            ASSERT_TRUE(delivered) << delivered.error();
            // With a clipboard that others can read, a factory that fails makes deliver_text
            // return an error. Here the same failure comes back as a result, so the caller can
            // show the note that belongs to it.
            EXPECT_EQ(delivered->delivery, Delivery::Undelivered);
            EXPECT_EQ(delivery_note(delivered->delivery), kUndeliveredText);
            // The text is not left on a clipboard nobody else could read.
            EXPECT_EQ(out.services.clipboard->read_all().value(), clipboard::ClipboardContents{});
            EXPECT_TRUE(logs.contains(logged));
        }
    }
}

// Terminals and Codex are known by their window class or app id, in any case; each takes the
// text its own way in place of any clipboard method, and the history is told so.
TEST(DeliverText, TerminalsAndCodexTakeTextTheirOwnWayInPlaceOfAClipboardMethod) {
    const Steps typed = {"type hi"};
    const Steps ctrl_shift_v = {"press Command", "press Shift", "click key 55", "release Shift",
                                "release Command"};
    const Steps ctrl_v = {"press Command", "click key 55", "release Command"};
    struct Case {
        PasteMethod method;
        std::string app_id;
        Steps steps;
        std::optional<std::string> note;
    };
    // The notes name the application by its display name, which is App in the fixture, while the
    // log line checked below uses its id.
    const std::string typed_note = "Typed into App, whose paste key does not paste the clipboard";
    const std::string terminal_note =
        "Pasted into App with Ctrl+Shift+V, the paste key of a terminal";
    // The ids vary in upper and lower case to show that case is ignored, and the one ending in
    // "codex2" shows that a longer id is not matched by its beginning. The override goes by
    // application, not by how close the chosen method is: CtrlShiftV is kept for kitty but
    // replaced by typing for xterm.
    for (const Case& c : {
             Case{PasteMethod::CtrlV, "XTerm", typed, typed_note},
             Case{PasteMethod::ShiftInsert, "UXTerm", typed, typed_note},
             Case{PasteMethod::CtrlShiftV, "xterm", typed, typed_note},
             Case{PasteMethod::CtrlV, "COM.OpenAI.Codex", typed, typed_note},
             Case{PasteMethod::CtrlV, "Xfce4-terminal", ctrl_shift_v, terminal_note},
             Case{PasteMethod::CtrlV, "Gnome-terminal", ctrl_shift_v, terminal_note},
             Case{PasteMethod::ShiftInsert, "foot", ctrl_shift_v, terminal_note},
             Case{PasteMethod::CtrlV, "org.kde.konsole", ctrl_shift_v, terminal_note},
             Case{PasteMethod::CtrlV, "kitty", ctrl_shift_v, terminal_note},
             Case{PasteMethod::CtrlV, "Alacritty", ctrl_shift_v, terminal_note},
             Case{PasteMethod::CtrlV, "org.wezfurlong.wezterm", ctrl_shift_v, terminal_note},
             // Already the terminal's way, or no clipboard method: nothing is overridden.
             Case{PasteMethod::CtrlShiftV, "kitty", ctrl_shift_v, std::nullopt},
             Case{PasteMethod::Direct, "kitty", typed, std::nullopt},
             Case{PasteMethod::None, "xterm", {}, std::nullopt},
             Case{PasteMethod::CtrlV, "com.openai.codex2", ctrl_v, std::nullopt},
             Case{PasteMethod::CtrlV, "", ctrl_v, std::nullopt},
         }) {
        SCOPED_TRACE(c.app_id + " " + std::string(paste_method_log_name(c.method)));
        test::HeadlessOutput out;
        wim_dax::test::LogCapture logs;
        out.front_app->bundle_id = c.app_id;
        const auto delivered = deliver_text("hi", out.services, *with_method(c.method), {});
        ASSERT_TRUE(delivered) << delivered.error();
        EXPECT_EQ(out.keys->steps(), c.steps);
        // Compared as an optional, so a note where nothing was overridden fails as well.
        EXPECT_EQ(delivered->route_note, c.note);
        if (c.note) {
            // The replacement method follows from the expected steps: "type hi" stands for Direct,
            // and the only other steps that come with a note are those of CtrlShiftV.
            const std::string_view method = c.steps == typed ? "Direct" : "CtrlShiftV";
            EXPECT_TRUE(
                logs.contains(fmt::format("Overriding paste method {} to {} for frontmost app '{}'",
                                          paste_method_log_name(c.method), method, c.app_id)));
        }
    }
}

TEST(DeliverText, NoDelayIsNoWait) {
    test::HeadlessOutput out;
    auto settings_copy = with_method(PasteMethod::CtrlV);
    settings::AppSettings& settings = *settings_copy;
    settings::field::paste_delay_ms(settings) = 0;
    ASSERT_TRUE(deliver_text("hi", out.services, settings, {}));
    // A zero delay is left out entirely rather than recorded as a pause of 0ms, which would give
    // two entries.
    EXPECT_EQ(out.recorded_sleeps(), (std::vector<std::chrono::milliseconds>{100ms}));
}

TEST(DeliverText, SubmitOverrideWinsOverAutoSubmit) {
    struct Case {
        bool auto_submit;
        AutoSubmitKey auto_key;
        // Matters only when auto_submit is on and there is no override. In the first case it is
        // Enter with auto_submit off, and nothing is pressed.
        std::optional<AutoSubmitKey> override_key;
        Steps submit_steps;
    };
    // An override submits even with auto_submit off, as in the second case. In the last one it
    // replaces the configured key: Command and Return are pressed once, with no plain Return
    // before or after.
    const std::vector<Case> cases = {
        {false, AutoSubmitKey::Enter, {}, {}},
        {false, AutoSubmitKey::Enter, AutoSubmitKey::Enter, {"press Return", "release Return"}},
        {true,
         AutoSubmitKey::CtrlEnter,
         {},
         {"press Control", "press Return", "release Return", "release Control"}},
        {true,
         AutoSubmitKey::Enter,
         AutoSubmitKey::CmdEnter,
         {"press Command", "press Return", "release Return", "release Command"}},
    };
    for (const Case& c : cases) {
        test::HeadlessOutput out;
        auto settings_copy = with_method(PasteMethod::Direct);
        settings::AppSettings& settings = *settings_copy;
        settings::field::auto_submit(settings) = c.auto_submit;
        settings::field::auto_submit_key(settings) = c.auto_key;
        ASSERT_TRUE(deliver_text("hi", out.services, settings, c.override_key));
        Steps expected = {"type hi"};
        expected.insert(expected.end(), c.submit_steps.begin(), c.submit_steps.end());
        EXPECT_EQ(out.keys->steps(), expected);
        // Typing needs no pause of its own, so the single one recorded belongs to the submit key.
        // Without a submit the list is empty.
        EXPECT_EQ(out.recorded_sleeps().size(), c.submit_steps.empty() ? 0U : 1U);
    }
}

TEST(DeliverText, RestorePutsBackEveryTargetOrThePastedText) {
    struct Case {
        ClipboardHandling handling;
        // Empty when nothing was ever copied, which differs from a clipboard that holds an empty
        // text.
        std::optional<clipboard::ClipboardContents> before;
        clipboard::ClipboardContents after;
    };
    // With DontModify the contents from before return with all their targets, the image included.
    // With CopyToClipboard the delivered text stays and the image is given up.
    const std::vector<Case> cases = {
        {ClipboardHandling::DontModify, kImage, kImage},
        {ClipboardHandling::DontModify, clipboard::ClipboardContents{{{"UTF8_STRING", "old"}}},
         clipboard::ClipboardContents{{{"UTF8_STRING", "old"}}}},
        // Nothing copied before: no selection after, not an empty text.
        {ClipboardHandling::DontModify, std::nullopt, clipboard::ClipboardContents{}},
        {ClipboardHandling::CopyToClipboard, kImage,
         clipboard::ClipboardContents{{{"UTF8_STRING", "hi"}}}},
    };
    for (const Case& c : cases) {
        test::HeadlessOutput out;
        // Leaves the clipboard untouched for the case without earlier contents; writing even an
        // empty text would create a selection.
        if (c.before)
            out.clipboard->replace_from_outside(*c.before);
        auto settings_copy = with_method(PasteMethod::CtrlV);
        settings::AppSettings& settings = *settings_copy;
        settings::field::clipboard_handling(settings) = c.handling;
        ASSERT_TRUE(deliver_text("hi", out.services, settings, {}));
        std::this_thread::sleep_for(kAfterRestore);
        // Compares all targets and not just the text, so a marker left over from the paste would
        // fail as well.
        EXPECT_EQ(out.clipboard->read_all().value(), c.after);
    }
}

// A clipboard whose contents cannot be read, as when their owner does not answer in time.
class UnreadableClipboard final : public clipboard::Clipboard {
public:
    // The wrapped clipboard is shared, so the test can keep looking at it directly while
    // deliver_text goes through this class.
    explicit UnreadableClipboard(std::shared_ptr<clipboard::HeadlessClipboard> held)
        : held_(std::move(held)) {}
    std::expected<std::optional<std::string>, std::string> read_text() override {
        return held_->read_text();
    }
    std::expected<void, std::string> write_text(std::string_view text) override {
        return held_->write_text(text);
    }
    // Only this read fails. Reading text and writing still work, so the paste itself can succeed
    // while saving the old contents cannot.
    std::expected<clipboard::ClipboardContents, std::string> read_all() override {
        return std::unexpected(std::string("The program that owns the clipboard did not answer."));
    }
    std::expected<void, std::string> write_all(const clipboard::ClipboardContents& c) override {
        return held_->write_all(c);
    }
    void mark_transient() override { held_->mark_transient(); }
    // Passed on, so that the wrapper reports the same changes as the clipboard it wraps.
    std::optional<std::uint64_t> change_count() override { return held_->change_count(); }

private:
    std::shared_ptr<clipboard::HeadlessClipboard> held_;
};

// What cannot be read is not "restored" as an empty clipboard: the pasted text stays, and the
// user's own copy is not overwritten by nothing.
TEST(DeliverText, AClipboardThatCannotBeReadIsNotRestored) {
    test::HeadlessOutput out;
    wim_dax::test::LogCapture logs;
    out.clipboard->replace_from_outside(kImage);
    // From here on out.clipboard is the direct view of what deliver_text writes through the
    // wrapper.
    out.services.clipboard = std::make_shared<UnreadableClipboard>(out.clipboard);
    // A clipboard that cannot be saved must not stop the delivery; only the restore is given up.
    ASSERT_TRUE(deliver_text("hi", out.services, *with_method(PasteMethod::CtrlV), {}));
    std::this_thread::sleep_for(kAfterRestore);
    EXPECT_EQ(clipboard_text(*out.clipboard), "hi");
    EXPECT_TRUE(
        logs.contains("The clipboard could not be read, so it is not restored: The "
                      "program that owns the clipboard did not answer."));
}

TEST(DeliverText, RestoreIsSkippedWhenSupersededOrChangedByTheUser) {
    {
        test::HeadlessOutput out;
        wim_dax::test::LogCapture logs;
        ASSERT_TRUE(out.clipboard->write_text("old"));
        auto settings_copy = with_method(PasteMethod::CtrlV);
        settings::AppSettings& settings = *settings_copy;
        settings::field::paste_delay_ms(settings) = 0;
        // The first paste saves "old" and puts "first" on the clipboard. The second starts before
        // that is undone, so it saves "first" and puts "second" there. The restore of the first is
        // then skipped, the restore of the second brings back "first", and "old" does not return.
        ASSERT_TRUE(deliver_text("first", out.services, settings, {}));
        ASSERT_TRUE(deliver_text("second", out.services, settings, {}));
        std::this_thread::sleep_for(kAfterRestore);
        // Exactly one skip: the second paste is the newest, so its own restore must go through.
        EXPECT_EQ(logs.count(log::Level::Info,
                             "Skipping clipboard restore because a newer Wim Dax paste "
                             "superseded it"),
                  1U);
        // The second paste saved the first one's text.
        EXPECT_EQ(clipboard_text(*out.clipboard), "first");
    }
    {
        test::HeadlessOutput out;
        wim_dax::test::LogCapture logs;
        ASSERT_TRUE(out.clipboard->write_text("old"));
        ASSERT_TRUE(deliver_text("hi", out.services, *with_method(PasteMethod::CtrlV), {}));
        // Falls between the paste and its restore. Writing the saved contents now would destroy
        // what the user has just copied.
        out.clipboard->replace_from_outside({{{"UTF8_STRING", "copied by the user"}}});
        std::this_thread::sleep_for(kAfterRestore);
        EXPECT_TRUE(
            logs.contains("Skipping clipboard restore because the clipboard changed after paste"));
        EXPECT_EQ(clipboard_text(*out.clipboard), "copied by the user");
    }
}

TEST(DeliverText, ExternalScriptGetsThePayloadAndCopyFollowsWhenAsked) {
    // The process id keeps test runs that happen at the same time from sharing the script and its
    // output.
    const auto dir =
        std::filesystem::temp_directory_path() / ("wim-dax-deliver-" + std::to_string(::getpid()));
    const auto input_file = dir / "input";
    const auto script = dir / "paste.sh";
    // The script stores its standard input, which is how the payload reaches it.
    wim_dax::test::write_file(script, "#!/bin/sh\ncat > '" + input_file.string() + "'\n");
    ::chmod(script.c_str(), 0700);

    test::HeadlessOutput out;
    auto settings_copy = with_method(PasteMethod::ExternalScript);
    settings::AppSettings& settings = *settings_copy;
    settings::field::append_trailing_space(settings) = true;
    // Asks for a copy as well, so that both ways out can be compared after the script has run.
    settings::field::clipboard_handling(settings) = ClipboardHandling::CopyToClipboard;
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        settings::field::external_script_path(settings) = unset;
        EXPECT_EQ(deliver_text("hi", out.services, settings, {}).error(),
                  "External script path is not configured");
    }
    // A path of blanks gets past the check for a missing setting and is refused with a message of
    // its own.
    settings::field::external_script_path(settings) = "   ";
    EXPECT_EQ(deliver_text("hi", out.services, settings, {}).error(),
              "External script path is empty.");
    settings::field::external_script_path(settings) = script.string();
    ASSERT_TRUE(deliver_text("hi", out.services, settings, {}));
    // Read straight after the call, so deliver_text must not return before the script has
    // finished.
    EXPECT_EQ(wim_dax::test::read_file(input_file), "hi ");
    // The copy is the same payload the script received, trailing space included.
    EXPECT_EQ(clipboard_text(*out.clipboard), "hi ");
    EXPECT_TRUE(out.keys->steps().empty());
    std::filesystem::remove_all(dir);
}

// A refined or phrase-key text may carry control characters: typed, they would be Escape,
// Ctrl+C or Return in the application in front; pasted into a terminal they act the same.
TEST(DeliverText, ControlCharactersAreNeitherTypedNorPasted) {
    // Only the control character goes and the printable rest stays: an escape sequence loses its
    // Escape but keeps "[31m". C1 controls are removed as whole characters, both UTF-8 bytes
    // together, while a no-break space, which begins with the same byte, is kept. A carriage
    // return becomes a line feed, and one followed by a line feed gives a single line break. The
    // NUL case needs an explicit length, and two literals are split so that the hex escape does
    // not swallow the next character.
    const struct {
        const char* name;
        std::string text;
        std::string delivered;
    } cases[] = {
        {"an escape sequence", "red \x1b[31mtext\x1b[0m", "red [31mtext[0m"},
        {"Ctrl+C and a bell", "stop\x03 now\x07", "stop now"},
        {"a NUL", std::string("a\0b", 3), "ab"},
        {"DEL and backspace",
         "ab\x7f\x08"
         "c",
         "abc"},
        {"C1 controls",
         "x\xC2\x9B"
         "2Jy\xC2\x85z",
         "x2Jyz"},
        {"line breaks and tabs kept", "one\ttwo\nthree", "one\ttwo\nthree"},
        {"a carriage return ends a line", "one\r\ntwo\rthree", "one\ntwo\nthree"},
        {"letters beside C1 kept", "caf\xC3\xA9 \xC2\xA0\xC2\xBF", "caf\xC3\xA9 \xC2\xA0\xC2\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeadlessOutput typed;
        ASSERT_TRUE(deliver_text(c.text, typed.services, *with_method(PasteMethod::Direct), {}));
        // One step with the whole text: had a control character been typed as a separate key,
        // there would be more steps.
        EXPECT_EQ(typed.keys->steps(), Steps{"type " + c.delivered});
        test::HeadlessOutput pasted;
        auto settings_copy = with_method(PasteMethod::CtrlV);
        settings::AppSettings& settings = *settings_copy;
        // Keeps the delivered text on the clipboard, so the check below does not depend on being
        // faster than the restore.
        settings::field::clipboard_handling(settings) = ClipboardHandling::CopyToClipboard;
        ASSERT_TRUE(deliver_text(c.text, pasted.services, settings, {}));
        EXPECT_EQ(clipboard_text(*pasted.clipboard), c.delivered);
    }
}

TEST(DeliverText, UnavailableInputSynthesisIsTheError) {
    test::HeadlessOutput out;
    // The factory itself fails here, although the clipboard could be read by others. That is
    // reported as an error and not as a text that was only copied.
    out.services.input = std::make_shared<input_synthesis::InputSynthesisState>(
        []() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
            return std::unexpected(std::string("Failed to initialize input synthesis: no X"));
        });
    ASSERT_TRUE(out.clipboard->write_text("old"));
    auto delivered = deliver_text("hi", out.services, *with_method(PasteMethod::CtrlV), {});
    ASSERT_FALSE(delivered);
    // The message of the factory arrives unchanged, with nothing put in front of it.
    EXPECT_EQ(delivered.error(), "Failed to initialize input synthesis: no X");
    // Read without waiting for a restore: after this failure the old text is in place at once.
    EXPECT_EQ(clipboard_text(*out.clipboard), "old");
}

}  // namespace
}  // namespace wim_dax::actions::text_output
