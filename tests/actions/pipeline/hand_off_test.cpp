// The end of a run: the history entry's screen-context metadata, the last output, correction
// monitoring, the selection re-check before a rewrite is pasted, and a paste that cannot
// reach the main thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "actions/pipeline/pipeline_fixture.h"
#include "actions/pipeline/refining_service.h"
#include "actions/selection/selection_fixture.h"
#include "actions/text_output/paste_step.h"
#include "history/history_record_fields.h"
#include "platform/accessibility/headless_accessibility.h"
#include "settings/field/correction_tracking_enabled.h"
#include "settings/field/custom_words.h"
#include "settings/field/external_script_path.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_stale_threshold_ms.h"
#include "settings/field/selected_model.h"
#include "settings/field/show_preview_before_paste.h"
#include "settings/field/translation_destination_mode.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using namespace std::chrono_literals;
using dictation::Dictate;
using dictation::RewriteSelection;
using screen_context::ScreenContextSnapshot;
using text_output::CorrectionMonitoringRequest;
using text_output::InsertionKind;

// The screen spells the name that the recogniser gets wrong: "project nightingail" in kHeard
// becomes "Project Nightingale" in kCorrected once a capture with kScreenText is at hand.
constexpr const char* kScreenText = "Project Nightingale, Q3 plan";
constexpr const char* kHeard = "notes for project nightingail.";
constexpr const char* kCorrected = "notes for Project Nightingale.";
constexpr pid_t kEditorPid = 4242;  // the harness' front application

// Wall-clock time, as captured_at_ms is counted in milliseconds since the epoch; a steady clock
// would have another starting point and give meaningless ages.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A capture of the harness' front application, `age` old.
void add_capture(PipelineHarness& h, bool allow_external, std::chrono::milliseconds age = {}) {
    // A manager that is already there is kept, so a further call adds to the same cache instead of
    // dropping earlier captures.
    if (!h.context)
        h.context = std::make_shared<screen_context::ContextCaptureManager>();
    // The capture is back-dated: an age of 300 ms makes it look as if it had been taken 300 ms
    // ago, and the default of zero means just now.
    h.context->lock().cache().push_back(ScreenContextSnapshot{
        .snippets = {{kScreenText, 1.0f}},
        .source = kScreenText,
        .active_app = dictation::ActiveAppContext{"org.example.editor", "Editor"},
        .captured_at_ms = now_ms() - age.count(),
        .shareable = allow_external});
}

// Counts the fields the metadata type declares. Comparing it with the size of the stored object
// shows that a field without a value is written as null and not left out.
std::size_t metadata_keys() {
    return bindings::field_infos<history::ScreenContextHistoryMetadata>().size();
}

// Yields a JSON null unless there is exactly one row and it has metadata. A fatal gtest assertion
// cannot be used in a function that returns a value, so callers check is_object() before they read
// keys.
nlohmann::json only_metadata(const PipelineHarness& h) {
    const auto rows = h.rows();
    EXPECT_EQ(rows.size(), 1u);
    if (rows.size() != 1u || !rows[0].screen_context_metadata)
        return nullptr;
    return *rows[0].screen_context_metadata;
}

TEST(DictationHandOff, SentExternallyNeedsEveryCondition) {
    // The defaults describe a run that does send the capture out, apart from the expected result
    // itself. A case changes a single condition, so a wrong result points at that condition.
    struct Case {
        const char* name;
        bool capture = true;
        bool allow_external = true;
        bool remote = true;
        bool privacy = false;
        bool refine = true;
        bool provider_listed = true;
        bool sent = false;
        const char* loopback_host = nullptr;  // the local service under another loopback name
    };
    const Case cases[] = {
        {.name = "a remote provider given a shareable capture", .sent = true},
        {.name = "a provider on 127.0.0.1 is local", .remote = false},
        {.name = "a provider on localhost is local", .loopback_host = "localhost"},
        {.name = "a provider on 127.45.6.7 is local", .loopback_host = "127.45.6.7"},
        {.name = "a provider on ::1 is local", .loopback_host = "[::1]"},
        {.name = "the capture may not leave the machine", .allow_external = false},
        {.name = "local privacy mode", .privacy = true},
        {.name = "no refinement for plain dictation", .refine = false},
        {.name = "no capture", .capture = false},
        {.name = "the chosen provider is not listed", .provider_listed = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        RefiningService service(h, "Send the notes to my friend.");
        const std::string url = c.loopback_host ? "http://" + std::string(c.loopback_host) + ":" +
                                                      std::to_string(service.server.port()) + "/v1"
                                : c.remote ? service.remote_url()
                                           : service.local_url();
        service.choose(h, url);
        // Applied after choose(), so that the unlisted id "gone" is the one in force when the run
        // starts.
        h.change([&](settings::AppSettings& s) {
            settings::field::local_privacy_mode(s) = c.privacy;
            if (!c.provider_listed)
                settings::field::post_process_provider_id(s) = "gone";
        });
        // Without a capture the manager still exists with an empty cache, so that case is about a
        // missing snapshot and not about a missing manager.
        if (c.capture)
            add_capture(h, c.allow_external);
        else
            h.context = std::make_shared<screen_context::ContextCaptureManager>();
        h.say("um send the notes to my friend");
        h.dictate(Dictate{.post_process = c.refine});
        const auto metadata = only_metadata(h);
        ASSERT_TRUE(metadata.is_object());
        EXPECT_EQ(metadata.at("sent_externally"), c.sent);
        // The flag has to agree with what happened on the wire, so the service must have received
        // one chat. The other cases are not counted, because a local provider may be asked too
        // without anything leaving the machine.
        if (c.sent) {
            EXPECT_EQ(service.chats().size(), 1u);
        }
    }
}

TEST(DictationHandOff, MetadataOfARunWithACapture) {
    PipelineHarness h;
    // This capture may not be shared, yet it can still correct the text on this machine: below,
    // changed_output is true while sent_externally is false.
    add_capture(h, false, 300ms);
    h.say(kHeard);
    h.dictate();

    EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kCorrected}));
    const auto metadata = only_metadata(h);
    ASSERT_TRUE(metadata.is_object());
    EXPECT_EQ(metadata.size(), metadata_keys());
    EXPECT_EQ(metadata.at("source"), kScreenText);
    EXPECT_EQ(metadata.at("capture_status"), "ready");
    const auto age = metadata.at("cache_age_ms").get<std::int64_t>();
    // The age can't be below the 300 ms the capture was back-dated by; the upper bound leaves the
    // run itself 2200 ms.
    EXPECT_GE(age, 300);
    EXPECT_LE(age, 2500);
    const auto summary = metadata.at("summary").get<std::string>();
    EXPECT_NE(summary.find("Nightingale"), std::string::npos) << summary;
    EXPECT_EQ(metadata.at("active_app_bundle_id"), "org.example.editor");
    EXPECT_EQ(metadata.at("active_app_name"), "Editor");
    EXPECT_EQ(metadata.at("sent_externally"), false);
    EXPECT_EQ(metadata.at("changed_output"), true);
    // A Whisper model hears the application's name and the screen's names as hints.
    EXPECT_EQ(metadata.at("asr_prompt_biasing_used"), true);
    // The key is present with a null value, which at() accepts; a missing key would throw instead.
    EXPECT_EQ(metadata.at("spoken_retraction"), nullptr);
    EXPECT_EQ(metadata.at("dictation_intent"), "dictate");
}

// A Whisper row hears a dictation's utterances while it is recorded: the hints gathered then
// are those its run's decode is prompted with, the user's words, the application's name and the
// screen's names.
TEST(DictationHandOff, HintsWhileRecordingAreThoseOfTheRun) {
    PipelineHarness h;
    h.change([](settings::AppSettings& s) { settings::field::custom_words(s) = {"Zorblax"}; });
    add_capture(h, false);
    // Names the same application as the harness' front application, so the live hints and the
    // later run are gathered for the same target.
    const dictation::DictationTarget target{
        .app = dictation::ActiveAppContext{"org.example.editor", "Editor"}};
    const auto live = live_recognition_hints(h.services(), target);
    ASSERT_TRUE(live);
    // The user's own words lead the list, ahead of the names taken from the application and the
    // screen.
    EXPECT_EQ(live->front(), "Zorblax");
    h.say(kHeard);
    h.dictate();
    const auto calls = h.stt.loader->engines->recorded();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].whisper);
    // The prompt is the live hints joined in their order, so hints of "Zorblax" and "Editor" would
    // read "Zorblax, Editor". A difference in order or content between the two gatherings fails
    // here.
    EXPECT_EQ(calls[0].whisper->initial_prompt, fmt::format("{}", fmt::join(*live, ", ")));
    EXPECT_NE(calls[0].whisper->initial_prompt->find("Nightingale"), std::string::npos);

    // For another kind of model the answer is an empty optional and not an empty list, so a caller
    // can tell "takes no hints" from "has none".
    h.change([](settings::AppSettings& s) { settings::field::selected_model(s) = "sense-voice"; });
    EXPECT_EQ(live_recognition_hints(h.services(), target), std::nullopt)
        << "only Whisper takes hints";
}

TEST(DictationHandOff, CaptureGoesStaleWhileThePreviewWaits) {
    PipelineHarness h;
    h.change([](settings::AppSettings& s) {
        // The capture is fresh when the run starts and passes this limit of 400 ms while the
        // preview stays open for 600 ms. The status must therefore be judged at the end of the run
        // and not at its start.
        settings::field::screen_context_stale_threshold_ms(s) = 400;
        settings::field::translation_destination_mode(s) =
            settings::TranslationDestinationMode::PreviewThenPaste;
    });
    add_capture(h, false);
    h.translation->answer =
        text_rules::TranslationOutcome{.source_text = kHeard,
                                       .text = "notes pour Nightingale.",
                                       .translated_text = "notes pour Nightingale."};
    h.say(kHeard);
    // The answer comes from a second thread, because dictate() runs on this one and waits for the
    // preview. It has to be started before the run and joined after it.
    auto user = answer_preview(h, true, std::nullopt, 600ms);
    h.dictate();
    user.join();

    const auto metadata = only_metadata(h);
    ASSERT_TRUE(metadata.is_object());
    EXPECT_EQ(metadata.at("capture_status"), "stale");
    EXPECT_GE(metadata.at("cache_age_ms").get<std::int64_t>(), 600);
    // A stale capture is still named as the source; only its status tells that it was too old.
    EXPECT_EQ(metadata.at("source"), kScreenText);
}

TEST(DictationHandOff, MetadataOfARunWithoutACapture) {
    // The two application columns are JSON values so that a case can expect null, which a plain
    // string could not express.
    struct Case {
        const char* name;
        bool manager;
        bool screen_context;
        std::expected<dictation::ActiveAppContext, std::string> front;
        const char* status;
        nlohmann::json bundle;
        nlohmann::json app_name;
        bool biasing;
    };
    const dictation::ActiveAppContext editor{.bundle_id = "org.example.editor",
                                             .localized_name = "Editor"};
    // A name of nothing but white space counts as no name, so an emptiness test alone would not be
    // enough for the fallback to the bundle id.
    const dictation::ActiveAppContext unnamed{.bundle_id = "org.example.unnamed",
                                              .localized_name = " \t"};
    // With no capture, the application's name is the only hint left. Biasing is thus expected with
    // "Editor", but not for a blank name, a missing front application or screen context that is
    // switched off. A missing manager does not prevent it.
    const Case cases[] = {
        {"nothing captured yet", true, true, editor, "pending", "org.example.editor", "Editor",
         true},
        // No capture thread runs here to mark the manager disabled: its first status stays.
        {"screen context off", true, false, editor, "failed", "org.example.editor", "Editor",
         false},
        {"no screen-context manager", false, true, editor, "disabled", "org.example.editor",
         "Editor", true},
        {"a blank name falls back to the bundle id", true, true, unnamed, "pending",
         "org.example.unnamed", "org.example.unnamed", false},
        {"no front application", true, true, std::unexpected(std::string("no window")), "pending",
         nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        if (c.manager)
            h.context = std::make_shared<screen_context::ContextCaptureManager>();
        h.change([&](settings::AppSettings& s) {
            settings::field::screen_context_enabled(s) = c.screen_context;
        });
        // Set before the run, because the target application is taken from here. An error in place
        // of an application must end in null metadata and not in a failed dictation.
        h.d.front_app->set(c.front, kEditorPid);
        h.say("hello world");
        h.dictate();

        const auto metadata = only_metadata(h);
        ASSERT_TRUE(metadata.is_object());
        EXPECT_EQ(metadata.size(), metadata_keys());
        EXPECT_EQ(metadata.at("source"), nullptr);
        EXPECT_EQ(metadata.at("capture_status"), c.status);
        EXPECT_EQ(metadata.at("cache_age_ms"), nullptr);
        EXPECT_EQ(metadata.at("summary"), nullptr);
        EXPECT_EQ(metadata.at("active_app_bundle_id"), c.bundle);
        EXPECT_EQ(metadata.at("active_app_name"), c.app_name);
        EXPECT_EQ(metadata.at("sent_externally"), false);
        EXPECT_EQ(metadata.at("changed_output"), false);
        EXPECT_EQ(metadata.at("asr_prompt_biasing_used"), c.biasing);
        EXPECT_EQ(metadata.at("dictation_intent"), "dictate");
    }
}

TEST(DictationHandOff, CorrectionMonitoringNeedsTrackingAndAPaste) {
    // An empty `kind` means that no monitoring request is expected, either because nothing was
    // inserted or because tracking is off.
    struct Case {
        const char* name;
        bool tracking;
        settings::PasteMethod method;
        std::optional<InsertionKind> kind;
    };
    const Case cases[] = {
        {"typed directly", true, settings::PasteMethod::Direct, InsertionKind::DirectTyping},
        {"pasted with the clipboard", true, settings::PasteMethod::CtrlV,
         InsertionKind::ClipboardKeyStroke},
        {"handed to a script", true, settings::PasteMethod::ExternalScript,
         InsertionKind::ExternalScript},
        {"no paste method", true, settings::PasteMethod::None, std::nullopt},
        {"tracking off", false, settings::PasteMethod::Direct, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        // Written for all cases but used by the script method alone. It exits with 0 so that the
        // handover counts as a success, without which there would be no insertion to monitor.
        const auto script = h.d.home.root() / "paste.sh";
        wim_dax::test::write_file(script, "#!/bin/sh\nexit 0\n");
        // The owner needs execute permission, or the script could not be started.
        ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
        h.change([&](settings::AppSettings& s) {
            settings::field::correction_tracking_enabled(s) = c.tracking;
            settings::field::paste_method(s) = c.method;
            settings::field::external_script_path(s) = script.string();
        });
        h.say("hello world");
        h.dictate();

        // Comparing whole lists also catches a second request for the same paste, and a request in
        // the cases that expect none.
        std::vector<CorrectionMonitoringRequest> expected;
        if (c.kind)
            expected.push_back({.inserted_text = "hello world",
                                .target_bundle_id = "org.example.editor",
                                .target_localized_name = "Editor",
                                .insertion_kind = *c.kind});
        // The list of requests is shared through this mutex, so it is held while comparing.
        std::lock_guard lock(h.corrections->mutex);
        EXPECT_EQ(h.corrections->requests, expected);
    }
}

TEST(DictationHandOff, OnlyANonBlankFinalTextIsRemembered) {
    {
        PipelineHarness h;
        h.say("hello world");
        h.dictate();
        std::lock_guard lock(h.last_output->mutex);
        EXPECT_EQ(h.last_output->remembered, (std::vector<std::string>{"hello world"}));
    }
    {
        // The user clears the refined text in the preview and accepts it.
        PipelineHarness h;
        // The service answers with real text, so the blank result below can come only from the
        // user's edit in the preview.
        RefiningService service(h, "Hello world.");
        service.choose(h, service.local_url());
        h.change(
            [](settings::AppSettings& s) { settings::field::show_preview_before_paste(s) = true; });
        h.say("um hello world how are you");
        // Three spaces and not an empty string: the rule is about text that is blank, so a test
        // for emptiness alone would let this one through.
        auto user = answer_preview(h, true, "   ");
        h.dictate(Dictate{.post_process = true});
        user.join();
        // The run did get to its end and stored a row, so the empty list below is not the result
        // of a run that broke off early.
        ASSERT_EQ(h.rows().size(), 1u);
        std::lock_guard lock(h.last_output->mutex);
        EXPECT_TRUE(h.last_output->remembered.empty());
    }
}

TEST(DictationHandOff, AChangedSelectionIsRefusedAtThePasteStep) {
    // `kind` selects how the selection was captured and so how it is checked again. `still_valid`
    // matters for accessibility alone, and an empty `now_selected` means that a copy finds
    // nothing.
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool still_valid = true;                  // accessibility: the watch's flag
        std::optional<std::string> now_selected;  // what accessibility or a copy reads now
        bool refused = false;
    };
    const Case cases[] = {
        {.name = "accessibility: unchanged",
         .kind = dictation::kCaptureAccessibility,
         .now_selected = kRewriteSelected},
        {.name = "accessibility: the watch saw a change",
         .kind = dictation::kCaptureAccessibility,
         .still_valid = false,
         .now_selected = kRewriteSelected,
         .refused = true},
        {.name = "accessibility: another text is selected",
         .kind = dictation::kCaptureAccessibility,
         .now_selected = "hey guys",
         .refused = true},
        {.name = "copy: unchanged",
         .kind = dictation::kCaptureSimulatedCopy,
         .now_selected = kRewriteSelected},
        {.name = "copy: another text is selected",
         .kind = dictation::kCaptureSimulatedCopy,
         .now_selected = "hey guys",
         .refused = true},
        {.name = "copy: nothing is selected any more",
         .kind = dictation::kCaptureSimulatedCopy,
         .refused = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        RefiningService service(h, kRewritten);
        service.choose(h, service.local_url());
        selection::test_support::CaptureDesk desk;
        dictation::SelectionCapture captured{.text = kRewriteSelected, .capture_kind = c.kind};
        // Both branches give the run the same original text and differ in where the second look
        // goes: accessibility reads the selection of the process again and has a watch, while the
        // other way copies once more from the simulated application.
        if (c.kind == dictation::kCaptureAccessibility) {
            auto ax = std::make_shared<accessibility::HeadlessAccessibility>();
            ax->set_selection_reads(kEditorPid,
                                    {{.kind = accessibility::SelectedTextRead::Kind::Text,
                                      .text = c.now_selected.value_or("")}});
            h.accessibility = ax;
            // The flag has its final value before the run starts. With the flag false the text is
            // still the same, and with another text the flag is still true, so either sign must be
            // enough on its own to refuse.
            captured.monitor = dictation::SelectionMonitor{
                .still_valid = std::make_shared<std::atomic<bool>>(c.still_valid),
                .snapshot = std::make_shared<const std::string>(kRewriteSelected),
                .pid = kEditorPid};
        } else {
            // An empty optional stands for an application in which nothing is selected any more.
            desk.app->selection = c.now_selected;
            h.capture = desk.services;
        }
        h.say(kRewriteInstructions);
        h.record(std::vector<float>(16000, 0.05f), "rewrite_selection");
        h.run(RewriteSelection{.selection = std::move(captured)}, "rewrite_selection");

        // The model is asked in the refused cases too, because the selection is checked again at
        // the paste step, after the rewrite has come back.
        ASSERT_EQ(service.chats().size(), 1u);
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        // A refused rewrite is still kept in the history, so the user does not lose it; only
        // pasted_text stays empty.
        EXPECT_EQ(rows[0].post_processed_text, kRewritten);
        if (c.refused) {
            EXPECT_TRUE(h.keys().empty());
            EXPECT_EQ(h.payloads("rewrite-error"),
                      (std::vector<nlohmann::json>{text_output::kRefusedTargetText}));
            EXPECT_EQ(rows[0].pasted_text, std::nullopt);
        } else {
            EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kRewritten}));
            EXPECT_FALSE(h.events_include("rewrite-error"));
            EXPECT_EQ(rows[0].pasted_text, kRewritten);
        }
        // A refusal has to end the run like a paste does, exactly once, or the coordinator would
        // stay busy for the next press.
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

TEST(DictationHandOff, APasteThatCannotReachTheMainThreadStoresNothing) {
    PipelineHarness h;
    // Stopped before the dictation starts, so the paste is turned down when it is handed over and
    // does not sit in a queue.
    h.d.main_thread->stop();
    wim_dax::test::LogCapture logs;
    h.say("hello world");
    h.dictate();

    EXPECT_EQ(
        logs.count(log::Level::Error,
                   "Failed to run paste on main thread: The main thread takes no more tasks."),
        1u);
    EXPECT_TRUE(h.keys().empty());
    // The text was recognised, but the row is stored as a consequence of the paste step, which
    // never ran here.
    EXPECT_TRUE(h.rows().empty());
    EXPECT_FALSE(h.events_include("history-updated"));
    // Even on this path the coordinator is told once that the run is over, so a failed handover
    // does not block further dictations.
    EXPECT_EQ(h.coordinator->finished, 1);
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
