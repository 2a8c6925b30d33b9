/*
 * Runs the speak and translate actions on selected text and checks what they speak, deliver, store
 * and report. A fixture fills SelectionActionServices with a simulated desk for the selection and
 * clipboard, a fake speech engine, and lambdas for translation and delivery that record their
 * input and can be told to fail. Settings and history are real managers working in a temporary
 * home. A test sets the selection and settings, runs an action, and then reads the recorded
 * events, logs, speech and history entries.
 */
#include <algorithm>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/action_map.h"
#include "actions/selection/selection_actions.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/sqlite/sqlite.h"
#include "platform/tasks/task_runtime.h"
#include "selection_fixture.h"
#include "settings/field/selected_language.h"
#include "settings/field/selection_translation_destination_mode.h"
#include "settings/field/tts_auto_readback_mode.h"
#include "settings/field/tts_auto_readback_scope.h"
#include "settings/field/tts_enabled.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::actions::selection {
namespace {

using namespace std::chrono_literals;
using settings::SelectionTranslationDestinationMode;
using test_support::FakeTts;

// Outer white space is trimmed and each underscore becomes a hyphen, so " pt_BR " gives "pt-BR"
// and "zh_Hant_TW" gives "zh-Hant-TW". Blank input yields no locale at all, while "auto" passes
// through as it is.
TEST(SelectionActions, SpeechLocaleOfTheSelectedLanguage) {
    const struct {
        std::string_view language;
        std::optional<std::string> locale;
    } cases[] = {{"en_US", "en-US"},    {"auto", "auto"},     {"", std::nullopt},
                 {" \t", std::nullopt}, {" pt_BR ", "pt-BR"}, {"zh_Hant_TW", "zh-Hant-TW"}};
    for (const auto& c : cases) {
        EXPECT_EQ(selection_speech_locale(c.language), c.locale) << c.language;
    }
}

// Member order matters here. Members are built from top to bottom and destroyed in reverse, so
// home exists before settings_ asks for a path in it, and services goes away before the objects
// its pointers and lambdas refer to.
class SelectionActionsTest : public ::testing::Test {
protected:
    SelectionActionsTest() {
        // The settings file and history.db both live in this directory.
        std::filesystem::create_directories(data_dir());
        auto created =
            history::HistoryManager::create({.settings = &settings_, .events = events.get()});
        // The fatal ASSERT macros return from the function and cannot be used in a constructor.
        // Without a manager there is nothing to move into services, so the failure is recorded and
        // the process stops.
        if (!created) {
            ADD_FAILURE() << created.error();
            std::abort();
        }
        services.settings = &settings_;
        services.events = events;
        services.capture = desk.services;
        services.tts = tts;
        services.history = std::make_shared<history::HistoryManager>(std::move(*created));
        services.previews = previews;
        services.show_main_window = [this] { ++main_window_shown; };
        services.translate = [this](const std::optional<std::string>& source,
                                    const std::string& text, const settings::AppSettings&)
            -> std::expected<text_rules::TranslationOutcome, std::string> {
            // Noted before the error check, so the source language is known even when the
            // translation is made to fail.
            translated_from = source;
            if (translate_error) {
                return std::unexpected(*translate_error);
            }
            // The fixed "Hola " prefix lets a test predict the output: "good morning" becomes
            // "Hola good morning".
            return text_rules::TranslationOutcome{.source_text = text,
                                                  .text = "Hola " + text,
                                                  .translated_text = "Hola " + text,
                                                  .source_language = "en",
                                                  .target_language = "es",
                                                  .provider_id = "ollama",
                                                  .model_id = "tiny",
                                                  .route = text_rules::TranslationRoute::LocalAi};
        };
        services.deliver = [this](
                               std::string_view text,
                               const settings::AppSettings&) -> std::expected<void, std::string> {
            // Copies the text, since a string_view does not own it. A delivery that then fails is
            // still listed in delivered, so that list shows attempts, not successes.
            delivered.emplace_back(text);
            if (deliver_error) {
                return std::unexpected(*deliver_error);
            }
            return {};
        };
        // Longest wait for an answer to a preview. It is generous for tests that answer, and the
        // timeout test shortens it.
        services.preview_limit = 5s;
        // Tests later look for "old" to prove that capturing the selection puts the user's
        // clipboard back.
        desk.clipboard_from_outside(test_support::text_contents("old"));
    }

    std::filesystem::path data_dir() const { return home.data_dir() / "com.tavrolin.wimdax"; }

    // Reads the current settings, lets the caller edit them and writes the whole copy back.
    // current refers into current_copy, so the edits are part of what is written.
    void change(const std::function<void(settings::AppSettings&)>& edit) {
        auto current_copy = settings::read_copy(settings_);
        settings::AppSettings& current = *current_copy;
        edit(current);
        settings::write_copy(settings_, current_copy);
    }

    // Runs the translate task on a thread and answers the preview it asks for.
    void translate_answering(bool accepted, std::optional<std::string> final_text) {
        // The action blocks until its preview is answered, so it needs a thread of its own. If an
        // assertion below returns early, the destructor of the future still waits for the task,
        // and preview_limit keeps that wait for an answer finite.
        auto task = std::async(std::launch::async, [this] { run_translate_selection(services); });
        ASSERT_TRUE(events->wait_for("post-process-preview-request", 1, 5s));
        // Takes the first request recorded, so the helper suits one call per test unless the
        // events are cleared in between.
        const auto id = events->payloads("post-process-preview-request")[0]["request_id"];
        ASSERT_TRUE(previews->resolve_preview(id, accepted, std::move(final_text)).has_value());
        // Once the future is ready the task has finished writing plain members such as delivered,
        // and the test thread may read them.
        ASSERT_EQ(task.wait_for(5s), std::future_status::ready);
    }

    // Fetches one page of at most ten entries, which is more than any test here stores. A failed
    // query throws from value().
    std::vector<history::HistoryEntry> entries() {
        return services.history->get_history_entries_page(0, 10).value().entries;
    }

    // Reads the column through a separate connection, so the check covers what was really written
    // to the database.
    std::optional<std::string> tts_status_on_file(std::int64_t id) {
        auto connection = sqlite::Connection::open(data_dir() / "history.db").value();
        auto statement =
            connection.prepare("SELECT tts_status FROM transcription_history WHERE id = ?1")
                .value();
        (void)statement.bind_all({id});
        // A failed step, a missing row and a status that is not text, such as NULL, all come back
        // as no status.
        if (!statement.step().value_or(false) ||
            statement.column_type(0) != sqlite::StorageClass::Text) {
            return std::nullopt;
        }
        return statement.column_text(0);
    }

    test::TempHome home;
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    // Kept apart from events so that changing a setting cannot disturb the event counts and order
    // that tests check. It must precede settings_, which keeps its address.
    test::EventRecorder settings_events_;
    settings::SettingsService settings_{settings::SettingsServiceOptions{
        .store_path =
            [this] {
                return std::expected<std::filesystem::path, std::string>(data_dir() /
                                                                         "settings_store.json");
            },
        .secrets = secrets_,
        .events = &settings_events_,
    }};
    test::LogCapture logs;
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();
    std::shared_ptr<FakeTts> tts = std::make_shared<FakeTts>();
    std::shared_ptr<post_processing::PreviewManager> previews =
        std::make_shared<post_processing::PreviewManager>();
    test_support::CaptureDesk desk;
    SelectionActionServices services;
    int main_window_shown = 0;
    // Empty when the source language is left open, but also when translate was never called.
    std::optional<std::string> translated_from;
    // Setting this or deliver_error makes the matching lambda fail with that text.
    std::optional<std::string> translate_error;
    std::optional<std::string> deliver_error;
    std::vector<std::string> delivered;
};

TEST_F(SelectionActionsTest, SpeakSelectionUsesTheSelectedLanguageAsLocale) {
    change([](auto& s) { settings::field::selected_language(s) = "en_US"; });
    desk.app->selection = "read this";
    run_speak_selection(services);
    ASSERT_EQ(tts->spoken().size(), 1u);
    const FakeTts::Spoken spoken = tts->spoken()[0];
    EXPECT_EQ(
        spoken.request,
        (TtsSpeakRequest{.text = "read this", .locale = "en-US", .trigger = "speak_selection"}));
    EXPECT_EQ(spoken.thread, "tts-shortcut-playback");
    // The selection was captured, yet the clipboard holds its earlier text again.
    EXPECT_EQ(desk.board->read_text().value(), "old");
}

TEST_F(SelectionActionsTest, ShortcutPressStartsItsTaskOnTheRuntime) {
    tasks::TaskRuntime runtime({.workers = 2});
    // Hands the task to worker threads, so start can return before anything has been spoken.
    services.spawn = [&runtime](std::function<void()> task) { runtime.spawn(std::move(task)); };
    tts->remember_last_output("again", std::nullopt);
    dictation::DictationApp app;
    app.run_speak_last_output = selection_task(services, &run_speak_last_output);
    dictation::find_action("speak_last_output")->start(app, "speak_last_output", "ctrl+l");
    // Nothing announces the end of the task, so the test polls. The deadline turns a lost task
    // into a failed assertion instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (tts->spoken().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(tts->spoken().size(), 1u);
    EXPECT_EQ(tts->spoken()[0].request.text, "again");
}

TEST_F(SelectionActionsTest, SpeakActionsTellWhyNothingWasSpoken) {
    run_speak_selection(services);
    run_speak_last_output(services);
    // The number of steps so far is the index of the next one, so the very next key press fails.
    // That is the modifier key of the following capture.
    desk.app->keys.fail_step(desk.app->keys.steps().size(), "no display");
    run_speak_selection(services);
    // Drops only the pointer held by services. The fixture's own tts stays valid for the final
    // check that nothing was spoken.
    services.tts.reset();
    run_speak_last_output(services);
    EXPECT_EQ(events->payloads("tts-error"),
              (std::vector<nlohmann::json>{"No selected text was available to speak.",
                                           "No previous output is available to speak yet.",
                                           "Failed to capture selected text: Failed to press "
                                           "modifier key: no display",
                                           "TTS manager is unavailable."}));
    EXPECT_TRUE(tts->spoken().empty());
}

TEST_F(SelectionActionsTest, SpeakLastOutputRepeatsTheRememberedPair) {
    // The locale spoken later comes from this pair, as no language is selected in the settings.
    tts->remember_last_output("Hola", "es");
    run_speak_last_output(services);
    ASSERT_EQ(tts->spoken().size(), 1u);
    EXPECT_EQ(tts->spoken()[0].request,
              (TtsSpeakRequest{.text = "Hola", .locale = "es", .trigger = "speak_last_output"}));
}

TEST_F(SelectionActionsTest, SpeechFailureIsShown) {
    tts->speak_error = "The voice is not installed.";
    tts->remember_last_output("Hola", std::nullopt);
    run_speak_last_output(services);
    EXPECT_EQ(events->payloads("tts-error"),
              std::vector<nlohmann::json>{"The voice is not installed."});
    EXPECT_TRUE(logs.contains("Speech output failed: The voice is not installed."));
}

TEST_F(SelectionActionsTest, ShortSelectionIsReplacedAtOnceAndStored) {
    change([](auto& s) {
        settings::field::selected_language(s) = "auto";
        settings::field::selection_translation_destination_mode(s) =
            SelectionTranslationDestinationMode::ReplaceSelection;
    });
    desk.app->selection = "good morning";
    run_translate_selection(services);

    // "auto" reaches the translator as no source language, leaving detection to it.
    EXPECT_EQ(translated_from, std::nullopt);
    EXPECT_EQ(events->count("post-process-preview-request"), 0u);
    EXPECT_EQ(delivered, std::vector<std::string>{"Hola good morning"});
    ASSERT_EQ(entries().size(), 1u);
    const history::HistoryEntry entry = entries()[0];
    EXPECT_EQ(entry.transcription_text, "good morning");
    EXPECT_EQ(entry.pasted_text, "Hola good morning");
    EXPECT_EQ(entry.translated_text, "Hola good morning");
    EXPECT_EQ(entry.source_language_detected, "en");
    EXPECT_EQ(entry.translation_target_language, "es");
    EXPECT_EQ(entry.translation_route, "local_ai");
    EXPECT_EQ(entry.translation_provider_id, "ollama");
    EXPECT_EQ(entry.translation_origin, "selection");
    EXPECT_EQ(entry.translation_destination, "replace_selection");
    // The output is remembered for speak-last-output although it is not read aloud.
    EXPECT_EQ(tts->last_output()->text, "Hola good morning");
    EXPECT_TRUE(tts->spoken().empty());
}

TEST_F(SelectionActionsTest, LongSelectionIsPreviewedEvenWhenReplacingDirectly) {
    change([](auto& s) {
        settings::field::selected_language(s) = "EN";
        settings::field::selection_translation_destination_mode(s) =
            SelectionTranslationDestinationMode::ReplaceSelection;
    });
    // At 900 characters the text gets a preview even in the direct mode, while the 12 characters
    // of "good morning" do not.
    const std::string long_text(900, 'a');
    desk.app->selection = long_text;
    // Accepting without a final text delivers the preview as it was shown.
    translate_answering(true, std::nullopt);

    // The selected "EN" is passed on in lower case.
    EXPECT_EQ(translated_from, "en");
    const auto request = events->payloads("post-process-preview-request")[0];
    EXPECT_EQ(request["destination_label"], "replace_selection");
    EXPECT_EQ(request["origin"], "translation_selection");
    EXPECT_EQ(request["source_text"], long_text);
    EXPECT_EQ(request["preview_text"], "Hola " + long_text);
    EXPECT_EQ(main_window_shown, 1);
    EXPECT_EQ(delivered, std::vector<std::string>{"Hola " + long_text});
}

TEST_F(SelectionActionsTest, EditedPreviewIsWhatReplacesAndIsStored) {
    change([](auto& s) {
        settings::field::selection_translation_destination_mode(s) =
            SelectionTranslationDestinationMode::PreviewThenReplace;
    });
    desk.app->selection = "good morning";
    // The accepted text differs from the preview, which shows that delivery and history both use
    // the edited version.
    translate_answering(true, "Buenos días");
    EXPECT_EQ(delivered, std::vector<std::string>{"Buenos días"});
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].pasted_text, "Buenos días");
    EXPECT_EQ(entries()[0].translation_destination, "preview_then_replace");
}

TEST_F(SelectionActionsTest, RefusedOrUnansweredPreviewChangesNothing) {
    change([](auto& s) {
        settings::field::selection_translation_destination_mode(s) =
            SelectionTranslationDestinationMode::PreviewThenReplace;
        // Automatic reading is switched on so that the silence checked below is due to the preview
        // and not to disabled speech.
        settings::field::tts_enabled(s) = true;
        settings::field::tts_auto_readback_mode(s) = settings::TtsAutoReadbackMode::AfterOutput;
        settings::field::tts_auto_readback_scope(s) =
            settings::TtsAutoReadbackScope::DictationAndSelection;
    });
    desk.app->selection = "good morning";
    translate_answering(false, std::nullopt);

    // Nobody answers the second preview, so the action can run on the test thread and returns once
    // this short limit has passed.
    services.preview_limit = 50ms;
    run_translate_selection(services);
    // Only the second run may time out, as the first was answered with a refusal.
    EXPECT_EQ(logs.count(log::Level::Warn, "Translation preview request 'preview-1' timed out"),
              1u);

    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(tts->spoken().empty());
    EXPECT_FALSE(tts->last_output().has_value());
    EXPECT_EQ(desk.board->read_text().value(), "old");
}

TEST_F(SelectionActionsTest, FailedReplacementIsStoredWithoutPastedText) {
    // No destination mode is chosen, so the test relies on the default delivering without a
    // preview.
    deliver_error = "Failed to send paste keystroke: no display";
    desk.app->selection = "good morning";
    run_translate_selection(services);
    EXPECT_TRUE(
        logs.contains("Failed to replace selected text with translation: Failed to send "
                      "paste keystroke: no display"));
    ASSERT_EQ(entries().size(), 1u);
    // The translation is kept in history, and the empty pasted text records that it never reached
    // the target. This failure is logged without a translation-error event.
    EXPECT_EQ(entries()[0].pasted_text, std::nullopt);
    EXPECT_EQ(events->count("translation-error"), 0u);
}

TEST_F(SelectionActionsTest, TranslateFailuresAreShown) {
    // With nothing selected the action stops before translating. The second run gets past that
    // point and fails in the translator, whose message is shown word for word.
    run_translate_selection(services);
    desk.app->selection = "good morning";
    translate_error = "The translation provider is not configured.";
    run_translate_selection(services);
    EXPECT_EQ(events->payloads("translation-error"),
              (std::vector<nlohmann::json>{"No selected text was available to translate.",
                                           "The translation provider is not configured."}));
    EXPECT_TRUE(
        logs.contains("Selection translation failed: The translation provider is not "
                      "configured."));
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(entries().empty());
}

TEST_F(SelectionActionsTest, ReadBackMarksTheStoredEntryPlayedOrFailed) {
    change([](auto& s) {
        settings::field::tts_enabled(s) = true;
        settings::field::tts_auto_readback_mode(s) = settings::TtsAutoReadbackMode::AfterOutput;
        settings::field::tts_auto_readback_scope(s) =
            settings::TtsAutoReadbackScope::DictationAndSelection;
    });
    desk.app->selection = "good morning";
    for (const bool fails : {false, true}) {
        tts->speak_error = fails ? std::optional<std::string>("engine crashed") : std::nullopt;
        // Clearing per round lets the counts and the last event below refer to this run alone.
        events->clear();
        run_translate_selection(services);

        const auto stored = entries();
        ASSERT_FALSE(stored.empty());
        // The second round finds two entries, and the highest id picks the new one whatever the
        // page order.
        const std::int64_t id = std::ranges::max(stored, {}, &history::HistoryEntry::id).id;
        EXPECT_EQ(tts_status_on_file(id), fails ? "failed" : "played");
        // The status is written after speaking, so success ends with a history update. On failure
        // the error event comes after that update.
        EXPECT_EQ(events->names().back(), fails ? "tts-error" : "history-updated");
        EXPECT_EQ(events->count("history-updated"), 2u) << "the save and the status update";
    }
    // The fake also records the request that it then fails, hence two.
    ASSERT_EQ(tts->spoken().size(), 2u);
    EXPECT_EQ(tts->spoken()[0].request.trigger, "auto_readback_selection");
    EXPECT_EQ(tts->spoken()[0].request.text, "Hola good morning");
    // The locale remembered for speak-last-output is the one read back.
    EXPECT_EQ(tts->spoken()[0].request.locale, tts->last_output()->locale);
}

}  // namespace
}  // namespace wim_dax::actions::selection
