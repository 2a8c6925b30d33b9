// The menu models of each state and language, and what each item does when clicked.
#include <gtest/gtest.h>

#include <thread>

#include "actions/dictation/transcription_coordinator.h"
#include "history/history_manager.h"
#include "meeting_capture/meeting_manager.h"
#include "models/transcription_control.h"
#include "platform/clipboard/clipboard.h"
#include "settings/field/app_language.h"
#include "settings/field/show_tray_icon.h"
#include "settings/field/update_checks_enabled.h"
#include "support/log_capture.h"
#include "tray/tray_menu.h"
#include "tray_fixture.h"

namespace wim_dax {
namespace {

using platform::tray::TrayMenuEntry;
using tray::TrayIconState;

// One line per entry: "-" for a separator, else "id|label|accelerator|enabled".
std::vector<std::string> lines(const platform::tray::TrayMenuModel& menu) {
    // An empty accelerator keeps its bars, so the English cancel item becomes "cancel|Cancel||on".
    // A separator is reduced to "-", whatever its other fields hold.
    std::vector<std::string> out;
    for (const platform::tray::TrayMenuEntry& entry : menu) {
        out.push_back(entry.separator ? "-"
                                      : entry.id + "|" + entry.label + "|" + entry.accelerator +
                                            "|" + (entry.enabled ? "on" : "off"));
    }
    return out;
}

// The expected list is compared as a whole, so a wrong order, label, shortcut or enabled flag
// fails the case. The name becomes the suffix of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct MenuCase {
    const char* name;
    TrayIconState state;
    const char* language;
    bool meeting;
    std::vector<std::string> expected;

    friend void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }
};

class TrayMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenu, TheModelHoldsTheEntriesOfItsStateInLayoutOrder) {
    const MenuCase& c = GetParam();
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    // The meeting has to be in place before update_tray_menu, because the enabled flag of
    // "stop_meeting" is fixed when the model is built. Without a meeting, nothing is registered
    // here and the item must come out disabled.
    if (c.meeting) {
        auto meetings = std::make_shared<meeting_capture::MeetingCaptureManager>();
        meetings->active = std::make_shared<meeting_capture::ActiveMeeting>();
        f.app->manage(meetings);
    }
    controller.update_tray_menu(c.state, std::string(c.language));
    // Ends the test before back() could be called on an empty list, and shows that one update
    // hands the host exactly one menu.
    ASSERT_EQ(f.host->menus.size(), 1u);
    EXPECT_EQ(lines(f.host->menus.back()), c.expected);
}

// The four cases cross two layouts with the meeting flag. Idle starts with "start_recording" and
// lists the pages, while Recording and Transcribing start with "cancel" and leave the pages and
// "speak_selected" out. A meeting only switches "stop_meeting" from off to on; the item keeps its
// place either way. Its label is English in the German menus too, so a translation of it would
// need these lists changed.
INSTANTIATE_TEST_SUITE_P(
    Models, TrayMenu,
    ::testing::Values(
        MenuCase{"IdleEnglish",
                 TrayIconState::Idle,
                 "en",
                 false,
                 {"start_recording|Start Recording||on", "stop_meeting|Stop meeting recording||off",
                  "copy_last_transcript|Copy Last Transcript||on",
                  "speak_selected|Speak Selected||on", "-", "navigate_dictate|Dictate||on",
                  "navigate_refine|Refine||on", "navigate_listen|Listen||on", "-",
                  "navigate_settings|Settings|Ctrl+,|on", "-", "quit|Quit|Ctrl+Q|on"}},
        MenuCase{"IdleGermanDuringAMeeting",
                 TrayIconState::Idle,
                 "de",
                 true,
                 {"start_recording|Starten Sie die Aufnahme||on",
                  "stop_meeting|Stop meeting recording||on",
                  "copy_last_transcript|Letztes Transkript kopieren||on",
                  "speak_selected|Ausgewählte Sprache sprechen||on", "-",
                  "navigate_dictate|Diktieren||on", "navigate_refine|Verfeinern||on",
                  "navigate_listen|Hören Sie||on", "-", "navigate_settings|Einstellungen|Ctrl+,|on",
                  "-", "quit|Hör auf|Ctrl+Q|on"}},
        MenuCase{"RecordingEnglish",
                 TrayIconState::Recording,
                 "en",
                 false,
                 {"cancel|Cancel||on", "stop_meeting|Stop meeting recording||off", "-",
                  "copy_last_transcript|Copy Last Transcript||on",
                  "navigate_settings|Settings|Ctrl+,|on", "-", "quit|Quit|Ctrl+Q|on"}},
        MenuCase{"TranscribingGermanDuringAMeeting",
                 TrayIconState::Transcribing,
                 "de",
                 true,
                 {"cancel|Abbrechen||on", "stop_meeting|Stop meeting recording||on", "-",
                  "copy_last_transcript|Letztes Transkript kopieren||on",
                  "navigate_settings|Einstellungen|Ctrl+,|on", "-", "quit|Hör auf|Ctrl+Q|on"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A meeting passes through three states here: running, asked to stop, and finished. The item
// follows the finished flag and not the request, so it stays enabled while stop_requested is true
// and finished is false.
TEST(TrayMenu, StopMeetingStaysOfferedUntilTheAudioIsSaved) {
    tray::test::TrayFixture f;
    auto meetings = std::make_shared<meeting_capture::MeetingCaptureManager>();
    meetings->active = std::make_shared<meeting_capture::ActiveMeeting>();
    meetings->active->stop_requested = true;
    f.app->manage(meetings);
    tray::TrayController controller(f.parts());
    controller.update_tray_menu(TrayIconState::Idle, std::nullopt);
    // Entry 1 is "stop_meeting" in the idle layout, right after "start_recording"; a new item
    // above it would shift this index.
    EXPECT_TRUE(f.host->menus.back()[1].enabled) << "asked to stop, still saving";
    // The manager still points to the same meeting, so only the flag can turn the item off. The
    // model is a snapshot, hence the second update before the next check.
    meetings->active->finished = true;
    controller.update_tray_menu(TrayIconState::Idle, std::nullopt);
    EXPECT_FALSE(f.host->menus.back()[1].enabled);
}

TEST(TrayMenu, WithoutALanguageTheSettingsChooseIt) {
    tray::test::TrayFixture f;
    // The stored code takes the same lookup as a passed one: "de-CH" has no row and ends at "de".
    f.change_settings([](auto& s) { settings::field::app_language(s) = "de-CH"; });
    tray::TrayController controller(f.parts());
    controller.update_tray_menu(TrayIconState::Idle, std::nullopt);
    EXPECT_EQ(f.host->menus.back()[0].label, "Starten Sie die Aufnahme");
}

TEST(TrayMenu, TheLanguageCommandStoresAnyCodeAndBuildsTheMenuOfTheLastState) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    // The language command is given no state, so the controller must remember this one. Had it
    // fallen back to Idle, the first entry below would be "start_recording" and not "cancel".
    controller.update_tray_icon(TrayIconState::Recording);
    tray::change_app_language_setting(f.app, controller, "xx");
    // The code is stored as given, although the labels fall back to English for it. Validating it
    // on the way in would break this.
    EXPECT_EQ(settings::field::app_language(*f.settings), "xx");
    EXPECT_EQ(f.events->count("settings-changed"), 1u);
    EXPECT_EQ(lines(f.host->menus.back()).front(), "cancel|Cancel||on");
}

TEST(TrayMenu, TheTrayIconCommandStoresTheSettingAndSetsTheVisibility) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    tray::change_show_tray_icon_setting(f.app, controller, false);
    EXPECT_FALSE(settings::field::show_tray_icon(*f.settings));
    // The list has one element, so the host must be told exactly once, and told to hide.
    EXPECT_EQ(f.host->visibility, std::vector<bool>{false});
}

// A coordinator that keeps every input it is sent.
class RecordingCoordinator final : public actions::TranscriptionCoordinator {
public:
    // The views are formatted into an owned string at once, so the record stays valid after the
    // caller's text is gone. The two flags print as "true" or "false".
    void send_input(std::string_view binding_id, std::string_view shortcut_label, bool pressed,
                    bool push_to_talk) override {
        inputs.push_back(
            fmt::format("{} {} {} {}", binding_id, shortcut_label, pressed, push_to_talk));
    }
    std::expected<void, std::string> notify_cancelled(bool) override { return {}; }
    void notify_processing_finished() override {}
    std::vector<std::string> inputs;
};

// A transcription with a model that the tray unloads.
class LoadedTranscription final : public models::TranscriptionControl {
public:
    // An empty optional means that nothing is loaded, which is how the tray tells whether there is
    // anything to unload.
    std::optional<std::string> get_current_model() const override { return model; }
    std::expected<void, std::string> load_model(std::string_view id) override {
        model = std::string(id);
        return {};
    }
    std::expected<void, std::string> unload_model() override {
        model.reset();
        return {};
    }
    // Public so that a test can put a model in place without going through load_model.
    std::optional<std::string> model;
};

// Steps and events are kept in two lists, so each order is checked on its own; whether the window
// was shown before the event was emitted is not.
struct ClickCase {
    const char* item;
    std::vector<std::string> steps;                              // of the application's routines
    std::vector<std::pair<std::string, nlohmann::json>> events;  // emitted, in order

    friend void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.item; }
};

class TrayClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TrayClick, TheItemRunsItsAction) {
    const ClickCase& c = GetParam();
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    controller.handle_tray_menu_event(c.item);
    // The whole list is compared, so an extra step fails as well as a missing one.
    EXPECT_EQ(f.steps, c.steps);
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
    // Name and payload are copied into pairs, because the recorded events and the expected ones
    // have different types.
    for (const auto& event : f.events->events()) {
        emitted.emplace_back(event.name, event.payload);
    }
    EXPECT_EQ(emitted, c.events);
}

// "settings" and "navigate_settings" lead to the same page. An unknown id must leave no step and
// no event. The update case carries a JSON null as payload and needs update checks to be on in the
// fixture's settings; the opposite is tested further down. The ids also serve as test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Items, TrayClick,
    ::testing::Values(
        ClickCase{"cancel", {"cancel"}, {}},
        ClickCase{"stop_meeting", {"request_meeting_stop"}, {}},
        ClickCase{"speak_selected", {"speak_selection"}, {}},
        ClickCase{"navigate_dictate", {"show_main_window"}, {{"navigate", "dictate"}}},
        ClickCase{"navigate_refine", {"show_main_window"}, {{"navigate", "refine"}}},
        ClickCase{"navigate_listen", {"show_main_window"}, {{"navigate", "listen"}}},
        ClickCase{"navigate_settings", {"show_main_window"}, {{"navigate", "settings"}}},
        ClickCase{"settings", {"show_main_window"}, {{"navigate", "settings"}}},
        ClickCase{"check_updates", {"show_main_window"}, {{"check-for-updates", nullptr}}},
        ClickCase{"something_else", {}, {}}),
    [](const auto& info) { return std::string(info.param.item); });

TEST(TrayClick, QuitEndsTheApplicationWithStatusZero) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    std::vector<shell::RunEventKind> seen;
    // The click happens in the start routine, inside run(), so that the exit request meets a
    // running loop. run() then returns the exit status, and the second callback records the kind
    // of each event on the way.
    const auto ended = f.app->loop().run(
        [&]() -> std::expected<void, std::string> {
            controller.handle_tray_menu_event("quit");
            return {};
        },
        [&](shell::RunEvent& event) { seen.push_back(event.kind()); });
    // The result is dereferenced next, so a failed run must stop the test here.
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, 0);
    EXPECT_NE(std::ranges::find(seen, shell::RunEventKind::ExitRequested), seen.end())
        << "the exit goes through the ordered shutdown's request";
}

TEST(TrayClick, StartRecordingSendsTheTrayDictationInput) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    // The capture has to exist before the click whose warning it counts.
    test::LogCapture logs;
    controller.handle_tray_menu_event("start_recording");
    EXPECT_EQ(logs.count(log::Level::Warn, "TranscriptionCoordinator not initialized"), 1u);
    const auto coordinator = std::make_shared<RecordingCoordinator>();
    // The template argument registers the object under the interface and not under
    // RecordingCoordinator, the type that would otherwise be deduced.
    f.app->manage<actions::TranscriptionCoordinator>(coordinator);
    controller.handle_tray_menu_event("start_recording");
    // One entry only: the first click, made without a coordinator, was dropped with a warning and
    // not kept for later. The text reads as binding "transcribe", label "Tray", pressed true,
    // push-to-talk false.
    EXPECT_EQ(coordinator->inputs, std::vector<std::string>{"transcribe Tray true false"});
}

TEST(TrayClick, CheckUpdatesDoesNothingWhenUpdateChecksAreOff) {
    tray::test::TrayFixture f;
    f.change_settings([](auto& s) { settings::field::update_checks_enabled(s) = false; });
    tray::TrayController controller(f.parts());
    controller.handle_tray_menu_event("check_updates");
    // The setting is checked before the window is shown, so a menu item left over from an earlier
    // setting has no visible effect.
    EXPECT_TRUE(f.steps.empty()) << "the main window is not shown";
    EXPECT_TRUE(f.events->events().empty());
}

TEST(TrayClick, UnloadModelUnloadsOnlyALoadedModel) {
    tray::test::TrayFixture f;
    tray::TrayController controller(f.parts());
    test::LogCapture logs;
    const auto transcription = std::make_shared<LoadedTranscription>();
    f.app->manage<models::TranscriptionControl>(transcription);
    // A transcription is registered but its model is empty, so this click must end in the warning
    // and must not report an unload.
    controller.handle_tray_menu_event("unload_model");
    EXPECT_EQ(logs.count(log::Level::Warn, "No model is currently loaded."), 1u);
    transcription->model = "parakeet-tdt-0.6b-v3";
    controller.handle_tray_menu_event("unload_model");
    EXPECT_FALSE(transcription->model);
    // The count covers both clicks, so a success message from the first one would fail here.
    EXPECT_EQ(logs.count(log::Level::Info, "Model unloaded via tray."), 1u);
}

// Copying the last transcript from a real history database.
class TrayCopy : public ::testing::Test {
protected:
    // The manager can fail to open, and ASSERT_TRUE needs a void function, which a constructor is
    // not; hence SetUp.
    void SetUp() override {
        auto created = history::HistoryManager::create({.settings = f.settings.get()});
        ASSERT_TRUE(created) << created.error();
        history = std::make_shared<history::HistoryManager>(std::move(*created));
        f.app->manage(history);
        f.app->manage<clipboard::Clipboard>(clipboard);
    }
    void save(std::string raw, std::optional<std::string> refined,
              std::optional<std::string> pasted) {
        // The first save goes ahead at once and each later one waits 1050 ms. That is more than a
        // full second, so two entries cannot share a time stamp: one saved at 12.98 s is followed
        // by one at 14.03 s or later. With equal stamps the newest entry would not be defined.
        if (saved_++ > 0) {
            // Entries are ordered by their whole-second time stamps.
            std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        }
        history::HistorySaveRequest request;
        request.samples = std::make_shared<const std::vector<float>>(1600, 0.0f);
        request.transcription_text = std::move(raw);
        request.post_processed_text = std::move(refined);
        request.pasted_text = std::move(pasted);
        ASSERT_TRUE(history->save_entry(request));
    }
    // The dereference removes the outer result of the read, which must have succeeded. What
    // remains is empty as long as nothing was copied, and that differs from a copied empty text.
    std::optional<std::string> copied() { return *clipboard->read_text(); }

    // Declared first, so it is built before the members that use it and destroyed after them; the
    // history manager is given a bare pointer to its settings.
    tray::test::TrayFixture f;
    std::shared_ptr<history::HistoryManager> history;
    std::shared_ptr<clipboard::HeadlessClipboard> clipboard =
        std::make_shared<clipboard::HeadlessClipboard>();
    // Built before SetUp registers the history and the clipboard, so the controller has to find
    // them at the time of the click.
    tray::TrayController controller{f.parts()};
    int saved_ = 0;
};

TEST_F(TrayCopy, WithoutEntriesNothingIsCopied) {
    test::LogCapture logs;
    controller.handle_tray_menu_event("copy_last_transcript");
    EXPECT_EQ(logs.count(log::Level::Warn, "No transcription history entries available"), 1u);
    EXPECT_EQ(copied(), std::nullopt);
}

TEST_F(TrayCopy, TheNewestEntryGivesItsPastedTextFirstEvenWhenEmpty) {
    save("older raw", "older refined", std::nullopt);
    save("newest raw", "newest refined", std::string());
    test::LogCapture logs;
    controller.handle_tray_menu_event("copy_last_transcript");
    // An empty pasted text still counts as present. Testing it for emptiness would copy "newest
    // refined" instead, and skipping the entry would copy "older refined".
    EXPECT_EQ(copied(), std::string());
    EXPECT_EQ(logs.count(log::Level::Info, "Copied last transcript to clipboard via tray."), 1u);
}

// The first entry has no pasted text and gives its refined one; the second has neither and gives
// the raw one. The second click also shows that the history is read anew each time.
TEST_F(TrayCopy, WithoutPastedTextTheRefinedThenTheRawTextIsCopied) {
    save("first raw", "first refined", std::nullopt);
    controller.handle_tray_menu_event("copy_last_transcript");
    EXPECT_EQ(copied(), "first refined");
    save("second raw", std::nullopt, std::nullopt);
    controller.handle_tray_menu_event("copy_last_transcript");
    EXPECT_EQ(copied(), "second raw");
}

}  // namespace
}  // namespace wim_dax
