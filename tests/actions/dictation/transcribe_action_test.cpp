// Dictation start and stop with recording stand-ins of the recorder, the transcription manager
// and the desktop.

#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/recording_overlay.h"
#include "actions/dictation/transcribe_action.h"
#include "dictation_fixture.h"
#include "platform/text/trim.h"
#include "settings/field/adaptive_selection_rewrite_enabled.h"
#include "settings/field/always_on_microphone.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/audio_feedback.h"
#include "settings/field/cloud_selection_rewrite_allowed.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/overlay_position.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/recording_overlay_style.h"
#include "settings/field/selected_model.h"
#include "settings/field/sound_theme.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"

namespace wim_dax::actions::dictation {
namespace {

using namespace std::chrono_literals;
using test::DictationHarness;

// Starts and stops dictations through three const actions and checks what the harness recorded:
// the ordered call log, tray states, window calls, emitted events, probes and pipeline requests. A
// test changes settings first, then calls start or stop, then uses settle or wait_for where an
// effect may arrive later, and only then reads the records. Sessions, targets and the overlay
// generation are reached through free functions instead of the harness, so tests seed them
// directly or compare against a value read beforehand. Tables that need empty records build a
// fresh harness for each row.
const TranscribeAction kTranscribe(TranscribeAction::kDictation, false);
// The flag is what stop falls back on when no session entry exists: this action then sends Dictate
// with post_process true, while kTranscribe sends false.
const TranscribeAction kTranscribeWithPostProcess(TranscribeAction::kDictation, true);
const TranscribeAction kRewrite(TranscribeAction::kSelectionRewrite, false);

// The label is copied from p.id and not from the parameter, because id has been moved from by
// then.
settings::PostProcessProvider provider(std::string id, std::string base_url) {
    settings::PostProcessProvider p;
    p.id = std::move(id);
    p.label = p.id;
    p.base_url = std::move(base_url);
    return p;
}

// The id is copied on its first use and moved on its second, so these two assignments can't be
// swapped. The rule has no URL patterns and matches by bundle id alone.
settings::WriteRule app_rule(std::string id, std::string bundle_id) {
    settings::WriteRule rule;
    rule.id = id;
    rule.name = std::move(id);
    rule.enabled = true;
    rule.matchers.bundle_ids = {std::move(bundle_id)};
    return rule;
}

// GoogleTest builds a new fixture for each test, so harness_ starts with an empty log, and SetUp
// runs before the test's own settings changes and can be overridden by them.
class TranscribeActionTest : public testing::Test {
protected:
    void SetUp() override {
        // On-demand recording is the starting point; the always-on tests switch it back on. A
        // fixed model keeps the choice of engine from depending on defaults.
        harness_.change([](auto& s) {
            settings::field::selected_model(s) = "whisper-small";
            settings::field::always_on_microphone(s) = false;
        });
    }

    // Gives nullopt when the call was never logged, so check the result before reading its time or
    // detail.
    std::optional<test::Call> first(std::string_view what) const {
        return harness_.log->first(what);
    }
    // A name that was never logged yields the size of the list, which is greater than any real
    // index. An EXPECT_LT with a missing name on the right would therefore pass, so presence has
    // to be checked separately.
    std::size_t index_of(std::string_view what) const {
        const auto names = harness_.log->names();
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), what) -
                                        names.begin());
    }

    DictationHarness harness_;
};

// With the microphone opened on demand, the recorder goes first and feedback follows after a
// delay, in the order recording, sound, mute.
TEST_F(TranscribeActionTest, OnDemandRecordsFirstThenSoundAndMuteAfter100Ms) {
    wim_dax::test::LogCapture logs;
    kTranscribe.start(*harness_.app, "transcribe", "ctrl+space");
    // The mute is the last step of the delayed sequence, so once it is logged the two earlier
    // calls can be looked up without further waiting.
    ASSERT_TRUE(harness_.log->wait_for("apply_mute", 2s));
    const auto recording = first("try_start_recording");
    const auto sound = first("start_sound");
    ASSERT_TRUE(recording && sound);
    EXPECT_LT(index_of("try_start_recording"), index_of("start_sound"));
    EXPECT_LT(index_of("start_sound"), index_of("apply_mute"));
    // Only the lower bound is checked. A busy machine may stretch the gap, but a sound less than
    // 100 ms after the recording call means the delay was skipped.
    EXPECT_GE(sound->at - recording->at, 100ms);
    EXPECT_EQ(logs.count(log::Level::Debug, "Dictation latency recording_start: "), 1u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Handling delayed audio feedback/mute sequence"), 1u);
}

TEST_F(TranscribeActionTest, AlwaysOnPlaysAndMutesBeforeTheRecordingOpens) {
    harness_.change([](auto& s) { settings::field::always_on_microphone(s) = true; });
    // The recorder opens only once the sound and mute have run: they must not wait for it.
    harness_.recorder->on_start = [&] { EXPECT_TRUE(harness_.log->wait_for("apply_mute", 2s)); };
    wim_dax::test::LogCapture logs;
    kTranscribe.start(*harness_.app, "transcribe", "ctrl+space");
    // The order is the reverse of the on-demand case: sound, mute, then recording. Were feedback
    // to wait for the recorder, the hook above would use up its 2 s and fail.
    EXPECT_LT(index_of("start_sound"), index_of("apply_mute"));
    EXPECT_LT(index_of("apply_mute"), index_of("try_start_recording"));
    EXPECT_EQ(logs.count(log::Level::Debug, "Always-on mode: Playing audio feedback immediately"),
              1u);
    // The latency line and the delayed-feedback line belong to the on-demand path, so a count of
    // zero shows that the two paths don't both run.
    EXPECT_EQ(logs.count(log::Level::Debug, "Dictation latency recording_start"), 0u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Handling delayed audio feedback"), 0u);
}

// A rewrite can't work without post-processing, so start gives up before it creates a session,
// touches the tray or asks for a window.
TEST_F(TranscribeActionTest, RewriteWithRefinementOffLogsTwoLinesAndDoesNothingElse) {
    harness_.change([](auto& s) { settings::field::post_process_enabled(s) = false; });
    wim_dax::test::LogCapture logs;
    kRewrite.start(*harness_.app, "rewrite_selection", "ctrl+r");
    // Settling first gives queued work the chance to show up; without it the empty-list checks
    // below could pass merely because they ran too early.
    harness_.settle();
    std::vector<std::string> lines;
    for (const auto& record : logs.records()) {
        lines.push_back(record.message);
    }
    // The whole list is compared, so an extra captured message fails the test just as a missing
    // one does.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "TranscribeAction::start called for binding: rewrite_selection",
                         "Ignoring rewrite-selection binding 'rewrite_selection' because "
                         "post-processing is disabled"}));
    EXPECT_TRUE(harness_.log->calls().empty());
    EXPECT_TRUE(harness_.tray->states().empty());
    EXPECT_TRUE(harness_.windows->calls().empty());
    EXPECT_FALSE(dictation_sessions().find("rewrite_selection"));
}

// The refine binding stays bound while refinement is off; its press records nothing and says
// why on the overlay.
TEST_F(TranscribeActionTest, RefineWithRefinementOffSaysSoAndRecordsNothing) {
    harness_.change([](auto& s) { settings::field::post_process_enabled(s) = false; });
    kTranscribeWithPostProcess.start(*harness_.app, "transcribe_with_post_process", "ctrl+r");
    harness_.settle();
    const auto notices = harness_.windows->calls("notice");
    // The size is asserted before notices[0] is read, since an empty vector has no element to
    // index.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].payload,
              "Refinement is off. Turn on Post Processing in Settings → AI "
              "Setup to use this shortcut.");
    // calls() without a name counts every window call, so a total of one means that the notice is
    // the only thing the windows were asked for.
    EXPECT_EQ(harness_.windows->calls().size(), 1u) << "no recording overlay";
    EXPECT_TRUE(harness_.log->calls().empty());
    EXPECT_TRUE(harness_.tray->states().empty());
    EXPECT_FALSE(dictation_sessions().find("transcribe_with_post_process"));
}

// When the recorder refuses, start has to take back the session, target, tray state and overlay it
// set up, but must leave a session that a newer start has put under the same binding.
TEST_F(TranscribeActionTest, AFailedStartUndoesItsOwnStateOnly) {
    const struct {
        const char* name;
        bool replaced_meanwhile;  // a newer start took the session entry
    } cases[] = {{"own session", false}, {"newer session", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness harness;
        // With fail_with set, the recorder reports this text as its error, and the same text must
        // reach the recording-error event unchanged.
        harness.recorder->fail_with = "Recorder not available";
        if (c.replaced_meanwhile) {
            // The hook runs while start is inside the recorder call, which is where a newer press
            // could replace the entry. The id 999'999 stands for that other session, so cleanup
            // must compare ids and not just erase by binding.
            harness.recorder->on_start = [] {
                dictation_sessions().insert("transcribe", {Dictate{}, 999'999, false});
            };
        }
        // A target left from an earlier dictation is seeded so that the check below proves removal
        // and doesn't pass just because nothing was there.
        dictation_targets().insert("transcribe", {ActiveAppContext{"old", "Old"}, std::nullopt});
        // The counter is read before the start because only its change matters: from 7, for
        // example, one show and one hide must lead to 9.
        const auto generation = overlay_generation().load();
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        harness.settle();

        EXPECT_EQ(harness.events->payloads("recording-error"),
                  (std::vector<nlohmann::json>{"Recorder not available"}));
        EXPECT_EQ(harness.tray->states(),
                  (std::vector<TrayState>{TrayState::Recording, TrayState::Idle}));
        // The start's own entry is gone, while the replaced one survives: has_value is false in
        // the first row and true in the second.
        EXPECT_EQ(dictation_sessions().find("transcribe").has_value(), c.replaced_meanwhile);
        EXPECT_FALSE(dictation_targets().find("transcribe"));
        // Exactly one stop of the partial session is expected, the same count that a successful
        // start gives in LiveRecognitionByModel.
        EXPECT_EQ(harness.log->count("stop_partial_session"), 1u);
        // The cancel shortcut and the model load belong to a recording that is really running, so
        // a failed start must reach neither.
        EXPECT_EQ(harness.log->count("register_cancel_shortcut"), 0u);
        EXPECT_EQ(harness.log->count("initiate_model_load"), 0u);
        const auto emitted = harness.windows->calls("emit");
        ASSERT_EQ(emitted.size(), 2u);
        EXPECT_EQ(emitted[0].event, "show-overlay");
        EXPECT_EQ(emitted[1].event, "hide-overlay");
        EXPECT_EQ(overlay_generation().load(), generation + 2) << "one show, one hide";
    }
}

// In always-on mode the feedback thread runs beside the recorder call, so a failure can come
// before or after the mute. Each row forces one of these orders with a hook, and the output must
// end up unmuted in both.
TEST_F(TranscribeActionTest, AFailedAlwaysOnStartNeverLeavesTheOutputMuted) {
    const struct {
        const char* name;
        bool mute_ran_first;
    } cases[] = {{"the feedback thread muted before the failure", true},
                 {"the failure came before the mute", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness harness;
        harness.change([](auto& s) {
            settings::field::always_on_microphone(s) = true;
            settings::field::mute_while_recording(s) = true;
        });
        harness.recorder->fail_with = "Already recording";
        if (c.mute_ran_first) {
            // Holding the recorder until the mute is in place makes the failure come second, so
            // cleanup has something to release. A failed ASSERT in this lambda leaves only the
            // lambda, not the test.
            harness.recorder->on_start = [&] {
                ASSERT_TRUE(harness.log->wait_for("apply_mute", 2s));
                ASSERT_TRUE(harness.recorder->output_muted());
            };
        } else {
            // Here the sound is held until the error event is out, so the feedback thread reaches
            // the mute step after the start has already failed and must skip it.
            harness.recorder->during_sound = [&] {
                ASSERT_TRUE(harness.events->wait_for("recording-error", 1, 2s));
            };
        }
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        harness.settle();
        ASSERT_TRUE(harness.log->wait_for("start_sound", 2s));
        // A late mute can only be ruled out once the thread has had time to perform it; checking
        // straight after settle could miss it.
        std::this_thread::sleep_for(50ms);  // the feedback thread has ended

        EXPECT_EQ(harness.events->payloads("recording-error"),
                  (std::vector<nlohmann::json>{"Already recording"}));
        EXPECT_FALSE(harness.recorder->output_muted());
        // Release is paired with the mute: one of each when the mute ran first, none of either
        // when the failure came before it.
        EXPECT_EQ(harness.log->count("release_recording_state"), c.mute_ran_first ? 1u : 0u);
        EXPECT_EQ(harness.log->count("apply_mute"), c.mute_ran_first ? 1u : 0u);
    }
}

TEST_F(TranscribeActionTest, SelectionProbeDecision) {
    const struct {
        const char* name;
        std::string provider_id;
        settings::PostProcessProvider listed;
        bool cloud_allowed;
        bool adaptive;
        bool refinement;
        bool probe;
    } cases[] = {
        {"missing provider", "gone", provider("lan", "http://192.168.1.20:8080/v1"), true, true,
         true, false},
        {"127.0.0.1", "p", provider("p", "http://127.0.0.1:8080/v1"), false, true, true, true},
        {"localhost", "p", provider("p", " https://localhost:11434 "), false, true, true, true},
        {"::1", "p", provider("p", "http://[::1]:9000/v1"), false, true, true, true},
        {"own local runtime", "wim_dax_local",
         provider("wim_dax_local", "https://models.example.com"), false, true, true, true},
        {"LAN without cloud rewrites", "p", provider("p", "http://192.168.1.20:8080/v1"), false,
         true, true, false},
        {"LAN with cloud rewrites", "p", provider("p", "http://192.168.1.20:8080/v1"), true, true,
         true, true},
        {"adaptive rewrites off", "p", provider("p", "http://127.0.0.1:8080/v1"), true, false, true,
         false},
        {"refinement off", "p", provider("p", "http://127.0.0.1:8080/v1"), true, true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness harness;
        harness.change([&](settings::AppSettings& s) {
            // The list holds just this one provider, so the id "gone" in the first row finds
            // nothing and no probe is made, even though every switch is on.
            settings::field::post_process_providers(s) = {c.listed};
            settings::field::post_process_provider_id(s) = c.provider_id;
            settings::field::cloud_selection_rewrite_allowed(s) = c.cloud_allowed;
            settings::field::adaptive_selection_rewrite_enabled(s) = c.adaptive;
            settings::field::post_process_enabled(s) = c.refinement;
        });
        harness.front_app->set(ActiveAppContext{"org.example.editor", "Editor"}, 4242);
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        const auto session = dictation_sessions().find("transcribe");
        ASSERT_TRUE(session);
        // The session must remember that a probe is outstanding, because stop reads this to decide
        // between a dictation and a rewrite.
        EXPECT_EQ(session->probe_pending, c.probe);
        const auto probes = harness.probes();
        ASSERT_EQ(probes.size(), c.probe ? 1u : 0u);
        if (c.probe) {
            EXPECT_TRUE(probes[0].accessibility);
            EXPECT_EQ(probes[0].target_pid, 4242);
            // The probe carries the id of the session it was made for, which ties its answer to
            // that session and not simply to the binding name.
            EXPECT_EQ(probes[0].session_id, session->session_id);
        }
    }
    SCOPED_TRACE("the rewrite binding always probes, by simulated copy");
    // Refinement has to be on here, or the rewrite binding would be ignored before it got as far
    // as a probe.
    harness_.change([](auto& s) { settings::field::post_process_enabled(s) = true; });
    harness_.front_app->set(ActiveAppContext{"org.example.editor", "Editor"}, 4242);
    kRewrite.start(*harness_.app, "rewrite_selection", "ctrl+r");
    ASSERT_EQ(harness_.probes().size(), 1u);
    EXPECT_FALSE(harness_.probes()[0].accessibility);
    // Unlike the accessibility probe, which is given pid 4242, the simulated copy has no target
    // process.
    EXPECT_EQ(harness_.probes()[0].target_pid, std::nullopt);
}

// The engine decides the kind of live recognition, not words in the model name:
// "moonshine-whisper" is treated as Moonshine and "whisper-parakeet" as Whisper. For MlxAudioStt
// the id matters too and is case-sensitive, so the upper-case spelling of the Voxtral id gets no
// live text.
TEST_F(TranscribeActionTest, LiveRecognitionByModel) {
    using models::EngineType;
    enum class Live { Partial, Realtime, None };
    const struct {
        const char* model;
        EngineType engine;
        Live live;
        PartialParams params;
    } cases[] = {
        {" Moonshine-Base-Stream ",
         EngineType::MoonshineStreaming,
         Live::Partial,
         {192'000, 0.45, 8'000, 2'400}},
        {"moonshine-tiny", EngineType::Moonshine, Live::Partial, {96'000, 0.65, 12'000, 3'200}},
        {"moonshine-whisper", EngineType::Moonshine, Live::Partial, {96'000, 0.65, 12'000, 3'200}},
        {"whisper-parakeet", EngineType::Whisper, Live::Realtime, {}},
        {"parakeet-v3", EngineType::Parakeet, Live::Realtime, {}},
        {"sense-voice", EngineType::SenseVoice, Live::Partial, {96'000, 0.9, 16'000, 4'800}},
        {"mlx-voxtral-mini-4b-realtime", EngineType::MlxAudioStt, Live::Realtime, {}},
        {"MLX-Voxtral-Mini-4B-Realtime", EngineType::MlxAudioStt, Live::None, {}},
        {"mlx-whisper", EngineType::MlxAudioStt, Live::None, {}},
        {"gemma-audio", EngineType::GemmaAudioStt, Live::None, {}},
        {"higgs-audio", EngineType::HiggsAudioStt, Live::None, {}},
        {"apple-speech-analyzer", EngineType::AppleSpeech, Live::Realtime, {}},
        {"apple-speech-progressive", EngineType::AppleSpeechStreaming, Live::Realtime, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        DictationHarness harness;
        harness.change([&](auto& s) { settings::field::selected_model(s) = c.model; });
        // The engine is stored under the trimmed name because start looks it up that way; "
        // Moonshine-Base-Stream " with its spaces would otherwise count as unknown.
        const std::string trimmed(text::trim(c.model));
        harness.transcription->engines[trimmed] = c.engine;
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        const auto partials = harness.transcription->partials();
        const auto realtimes = harness.transcription->realtimes();
        // Both lists are checked in every row, so a model that gets one kind of live session must
        // not get the other as well, and None must get neither.
        EXPECT_EQ(partials.size(), c.live == Live::Partial ? 1u : 0u);
        EXPECT_EQ(realtimes.size(), c.live == Live::Realtime ? 1u : 0u);
        if (!partials.empty()) {
            // Trimming removes the outer spaces and keeps the capitals, so the id arrives as
            // "Moonshine-Base-Stream".
            EXPECT_EQ(partials[0].model_id, trimmed);
            EXPECT_EQ(partials[0].params, c.params);
            EXPECT_EQ(partials[0].session_number, 1u);
            // The stop flag must still be unset after start, since a session that begins with it
            // set would have been told to end already.
            EXPECT_FALSE(partials[0].stop->load());
        }
        EXPECT_EQ(harness.log->count("stop_partial_session"), 1u);
    }
    SCOPED_TRACE("a Whisper row whose dictation needs the whole recording gets the preview");
    {
        DictationHarness harness;
        harness.change([](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        harness.transcription->engines["whisper-small"] = EngineType::Whisper;
        // Without a realtime source the realtime attempt is still recorded, and a partial session
        // is started in addition, with its own parameters that no row of the table above uses.
        harness.transcription->realtime_source = false;
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        ASSERT_EQ(harness.transcription->realtimes().size(), 1u);
        const auto partials = harness.transcription->partials();
        ASSERT_EQ(partials.size(), 1u);
        EXPECT_EQ(partials[0].params, (PartialParams{128'000, 1.2, 20'000, 6'400}));
    }
    SCOPED_TRACE("an unknown model and a realtime model without a source");
    wim_dax::test::LogCapture logs;
    // No engine is registered for this name, so start can't choose a live mode and says so at
    // debug level.
    harness_.change([](auto& s) { settings::field::selected_model(s) = "nobody-knows"; });
    kTranscribe.start(*harness_.app, "transcribe", "ctrl+space");
    EXPECT_EQ(logs.count(log::Level::Debug,
                         "Skipping partial transcription for binding "
                         "transcribe because model nobody-knows is unknown"),
              1u);
    // This model is known, unlike the last one, but has no runnable source. That is logged as a
    // warning, not as debug.
    harness_.transcription->engines["mlx-voxtral-mini-4b-realtime"] = EngineType::MlxAudioStt;
    harness_.transcription->realtime_source = false;
    harness_.change(
        [](auto& s) { settings::field::selected_model(s) = "mlx-voxtral-mini-4b-realtime"; });
    kTranscribe.start(*harness_.app, "transcribe", "ctrl+space");
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Skipping realtime STT for mlx-voxtral-mini-4b-realtime "
                         "because no runnable model source was found"),
              1u);
}

// Start picks the rule for the front app, announces the result, and uses the rule's model and mute
// setting for this one dictation while the stored settings stay as they are.
TEST_F(TranscribeActionTest, TheWriteRuleIsResolvedAnnouncedAndApplied) {
    // The stored bundle id is upper case and the front app reports it in lower case, so a match
    // also proves that case is ignored.
    settings::WriteRule rule = app_rule("editor", "ORG.EXAMPLE.EDITOR");
    rule.overrides.stt_model_id = "whisper-large";
    rule.overrides.mute_while_recording = true;
    // An explicit override decides alone; app-aware tone counts only when the override is unset.
    // With override false and tone true, rules are therefore off.
    const struct {
        const char* name;
        std::optional<bool> rules_override;
        bool tone;
        bool matches;
    } cases[] = {
        {"app-aware tone turns rules on", std::nullopt, true, true},
        {"the override turns rules on", true, false, true},
        {"the override turns rules off", false, true, false},
        {"neither", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness harness;
        harness.change([&](auto& s) {
            settings::field::selected_model(s) = "whisper-small";
            settings::field::write_rules(s) = {rule};
            settings::field::write_rules_enabled_override(s) = c.rules_override;
            settings::field::app_aware_tone_enabled(s) = c.tone;
        });
        harness.front_app->set(ActiveAppContext{"org.example.editor", "Editor"}, 7);
        kTranscribe.start(*harness.app, "transcribe", "ctrl+space");
        const auto load = harness.log->first("initiate_model_load");
        ASSERT_TRUE(load);
        EXPECT_EQ(load->detail, c.matches ? "whisper-large" : "whisper-small");
        // The mute override is passed on even when no rule matches, as "none", so a value from an
        // earlier dictation can't linger in the recorder.
        EXPECT_EQ(harness.log->first("mute_override")->detail, c.matches ? "true" : "none");
        EXPECT_EQ(harness.recorder->mute_override(),
                  c.matches ? std::optional<bool>(true) : std::nullopt);
        if (c.matches) {
            const auto matched = harness.events->payloads("write-rule-matched");
            ASSERT_EQ(matched.size(), 1u);
            EXPECT_EQ(matched[0]["rule_id"], "editor");
            // The event reports the bundle id as the front app gave it, not the upper-case
            // spelling stored in the rule.
            EXPECT_EQ(matched[0]["matched_bundle_id"], "org.example.editor");
            EXPECT_EQ(matched[0]["matched_app_name"], "Editor");
            EXPECT_EQ(matched[0]["overrides"]["stt_model_id"], "whisper-large");
        } else {
            // When nothing matches, a cleared event with a null payload is sent, so listeners
            // aren't left showing an earlier match.
            EXPECT_EQ(harness.events->payloads("write-rule-cleared"),
                      (std::vector<nlohmann::json>{nullptr}));
        }
        // The target is stored whether or not a rule matched, so this check stands outside the
        // branch.
        const auto target = dictation_targets().find("transcribe");
        ASSERT_TRUE(target && target->app);
        EXPECT_EQ(target->app->bundle_id, "org.example.editor");
        const auto names = harness.log->names();
        const auto registered = std::find(names.begin(), names.end(), "register_cancel_shortcut");
        EXPECT_GT(registered, std::find(names.begin(), names.end(), "initiate_model_load"))
            << "the cancel shortcut comes last";
        // Needed beside the order check: a missing call gives end(), which compares greater than
        // any found position and would pass as "last".
        EXPECT_NE(registered, names.end());
    }
}

// Stop takes its mode from the session entry if there is one and otherwise from the action. An
// entry whose probe is still pending becomes a rewrite, whatever its stored mode.
TEST_F(TranscribeActionTest, StopHandsTheModeToOnePipelineRequest) {
    // The last value is probe_pending, so although this session holds Dictate, the stop is
    // expected to send RewriteSelection with the accessibility capture kind.
    const auto pending_dictation = [] {
        dictation_sessions().insert("transcribe", {Dictate{false}, 5, true});
    };
    // post_process is true here while kTranscribe was built with false, so the result shows which
    // of the two wins.
    const auto settled_dictation = [] {
        dictation_sessions().insert("transcribe", {Dictate{true}, 6, false});
    };
    const struct {
        const char* name;
        const TranscribeAction* action;
        std::string binding;
        std::function<void()> session;
        bool dictate;
        bool post_process;
        std::uint8_t capture_kind;
    } cases[] = {
        {"pending probe turns a dictation into a rewrite", &kTranscribe, "transcribe",
         pending_dictation, false, false, kCaptureAccessibility},
        {"a settled session keeps its mode", &kTranscribe, "transcribe", settled_dictation, true,
         true, 0},
        {"no entry: rewrite binding",
         &kRewrite,
         "rewrite_selection",
         {},
         false,
         false,
         kCaptureSimulatedCopy},
        {"no entry: with refinement",
         &kTranscribeWithPostProcess,
         "transcribe_with_post_process",
         {},
         true,
         true,
         0},
        {"no entry: plain", &kTranscribe, "transcribe", {}, true, false, 0},
    };
    // All rows share one harness, so this number serves both as the expected run id and as the
    // total of requests so far: 1 after the first row, 5 after the last.
    std::uint64_t expected_run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows written with {} hold an empty std::function, which tests false and would throw if
        // called.
        if (c.session) {
            c.session();
        }
        const auto before = std::chrono::steady_clock::now();
        c.action->stop(*harness_.app, c.binding, "ctrl+space");
        ++expected_run;
        const auto requests = harness_.pipelines();
        ASSERT_EQ(requests.size(), expected_run);
        const PipelineRequest& request = requests.back();
        EXPECT_EQ(request.binding_id, c.binding);
        EXPECT_EQ(request.run_id, expected_run);
        EXPECT_GE(request.stop_started, before);
        // Stop consumes the entry. The last row depends on that, since it reuses "transcribe" and
        // expects to find no session.
        EXPECT_FALSE(dictation_sessions().find(c.binding));
        if (c.dictate) {
            ASSERT_TRUE(std::holds_alternative<Dictate>(request.mode));
            EXPECT_EQ(std::get<Dictate>(request.mode).post_process, c.post_process);
            EXPECT_EQ(request.mode_label, "dictate");
        } else {
            ASSERT_TRUE(std::holds_alternative<RewriteSelection>(request.mode));
            const auto& selection = std::get<RewriteSelection>(request.mode).selection;
            // The request says how to capture the selection, not what it contains; the text is
            // still empty when the request is handed over.
            EXPECT_EQ(selection.text, "");
            EXPECT_EQ(selection.capture_kind, c.capture_kind);
            EXPECT_FALSE(selection.monitor);
            EXPECT_EQ(request.mode_label, "rewrite_selection");
        }
    }
}

// No start comes before this stop, so the log holds the stop's own calls and can be compared as a
// whole.
TEST_F(TranscribeActionTest, StopUndoesTheRecordingTimeStateFirst) {
    harness_.change([](auto& s) {
        settings::field::audio_feedback(s) = true;
        settings::field::sound_theme(s) = settings::SoundTheme::Pop;
        settings::field::recording_overlay_style(s) = settings::RecordingOverlayStyle::Notch;
    });
    kTranscribe.stop(*harness_.app, "transcribe", "ctrl+space");
    harness_.settle();
    // The order matters: the mute is lifted before the stop sound, which would otherwise play into
    // muted output, and the pipeline gets its request only after the recording state is undone.
    EXPECT_EQ(harness_.log->names(),
              (std::vector<std::string>{"unregister_cancel_shortcut", "release_recording_state",
                                        "stop_sound", "pipeline"}));
    EXPECT_EQ(harness_.log->first("stop_sound")->detail, "pop");
    EXPECT_EQ(harness_.tray->states(), (std::vector<TrayState>{TrayState::Transcribing}));
    const auto emitted = harness_.windows->calls("emit");
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].label, "recording_overlay");
    // The style in the payload comes from the settings changed above, and the mode from the
    // request, so the page can draw itself without asking for either.
    EXPECT_EQ(emitted[0].payload,
              (nlohmann::json{{"state", "transcribing"}, {"style", "notch"}, {"mode", "dictate"}}));
    EXPECT_EQ(harness_.windows->calls("show_overlay")[0].payload, "bottom");
}

TEST_F(TranscribeActionTest, NoOverlayWithoutAPositionButTheTrayStillChanges) {
    harness_.change([](auto& s) {
        settings::field::overlay_position(s) = settings::OverlayPosition::None;
        settings::field::audio_feedback(s) = false;
    });
    kTranscribe.start(*harness_.app, "transcribe", "ctrl+space");
    kTranscribe.stop(*harness_.app, "transcribe", "ctrl+space");
    harness_.settle();
    // With the position None, neither start nor stop makes a single window call, while the tray
    // still goes through both states.
    EXPECT_TRUE(harness_.windows->calls().empty());
    EXPECT_EQ(harness_.tray->states(),
              (std::vector<TrayState>{TrayState::Recording, TrayState::Transcribing}));
    EXPECT_EQ(harness_.log->count("stop_sound"), 0u);

    SCOPED_TRACE("an overlay that cannot be made gets no event");
    harness_.change(
        [](auto& s) { settings::field::overlay_position(s) = settings::OverlayPosition::Top; });
    harness_.windows->set_overlay_can_exist(false);
    kTranscribe.stop(*harness_.app, "transcribe", "ctrl+space");
    harness_.settle();
    // Creation is tried once and fails, and the event is then dropped. No window call was made
    // earlier in this test, so the count belongs to this stop alone.
    EXPECT_EQ(harness_.windows->calls("create_overlay").size(), 1u);
    EXPECT_TRUE(harness_.windows->calls("emit").empty());
}

// Hiding has two stages: the event goes out at once so that the page can fade, and the window
// itself is hidden later, provided the generation has not moved on.
TEST_F(TranscribeActionTest, HideTaskNeedsTheWindowAndCancelsPendingHides) {
    harness_.windows->set_labels({"main"});
    const auto before = overlay_generation().load();
    run_overlay_hide_task(*harness_.app);
    EXPECT_EQ(overlay_generation().load(), before) << "no window: not even the counter moves";
    EXPECT_TRUE(harness_.windows->calls().empty());

    harness_.windows->set_labels({"main", "recording_overlay"});
    // This is the value an already waiting hide would hold. The new task must change it, so that
    // the older hide finds a mismatch and gives up.
    const auto seen_by_delayed_hide = overlay_generation().load();
    run_overlay_hide_task(*harness_.app);
    EXPECT_NE(overlay_generation().load(), seen_by_delayed_hide);
    const auto emitted = harness_.windows->calls("emit");
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].event, "hide-overlay");
    EXPECT_TRUE(emitted[0].payload.is_null());
    EXPECT_TRUE(harness_.windows->calls("hide").empty()) << "the page fades out first";
    // Polls for at most 400 × 5 ms = 2 s and leaves as soon as the hide is seen, so a normal run
    // takes little longer than the fade.
    for (int i = 0; i < 400 && harness_.windows->calls("hide").empty(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    const auto hidden = harness_.windows->calls("hide");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].label, "recording_overlay");
}

// The show moves the generation on while the hide is still waiting, so when the hide wakes it
// finds a different value and must leave the window alone.
TEST_F(TranscribeActionTest, AShowDuringTheFadeOutKeepsTheOverlayWindow) {
    harness_.windows->set_labels({"main", "recording_overlay"});
    run_overlay_hide_task(*harness_.app);
    show_overlay_state(*harness_.app, "recording", "dictate");
    harness_.settle();
    std::this_thread::sleep_for(600ms);  // past the fade-out's 300 ms
    // Settling again after the sleep lets through anything the delayed hide may have queued;
    // without it a wrong hide could go unnoticed.
    harness_.settle();
    EXPECT_TRUE(harness_.windows->calls("hide").empty())
        << "the next dictation's overlay was hidden by the last one's fade-out";
    EXPECT_EQ(harness_.windows->calls("show_overlay").size(), 1u);
}

}  // namespace
}  // namespace wim_dax::actions::dictation
