/*
 * Drives the speech, microphone and model storage commands through the router, with a real
 * recording manager on a headless audio host. The tests compare the settings file and the recorded
 * events, and for microphone settings also how many input streams were built and which profile the
 * latest voice gate got. A change that needs a new stream can be refused up front while the
 * microphone is in use, or fail halfway when the host will not open one, and the tests pin what
 * stays stored in both cases. Storage and creative model tests lay out folders and files on disk
 * first, because the commands' answers depend on what they find there.
 */
#include "commands/speech_settings/speech_settings.h"

#include <atomic>
#include <condition_variable>
#include <thread>

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "platform/audio/headless_audio_host.h"
#include "settings/app_settings.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "support/fixture_cache.h"

namespace wim_dax::commands::speech_settings {
namespace {

using audio_toolkit::AcousticProfile;
using audio_toolkit::recording::AudioRecordingManager;
using nlohmann::json;
using settings::AppSettings;
namespace fs = std::filesystem;

// Keeps every frame; the tests only look at when and for which profile gates are built.
class EveryFrameIsSpeech : public audio_toolkit::VoiceDetector {
public:
    // Speech is reported without looking at the samples, so no test depends on audio content.
    std::expected<audio_toolkit::VadVerdict, std::string> push_frame(
        std::span<const float> frame) override {
        return audio_toolkit::VadVerdict::speech(frame);
    }
    std::expected<bool, std::string> is_voice(std::span<const float>) override { return true; }
    // No state is kept between frames, so there is nothing to reset.
    void reset() override {}
};

// Refuses new input streams on request while the device stays listed, so a restart fails
// without the running stream failing first (which would close it on another thread).
class HostRefusingNewStreams : public platform::audio::HeadlessAudioHost {
public:
    std::expected<std::unique_ptr<platform::audio::Stream>, std::string> build_input_stream(
        const platform::audio::DeviceId& device, const platform::audio::StreamConfig& config,
        platform::audio::InputDataCallback on_data,
        platform::audio::StreamErrorCallback on_error) override {
        // Tested before the base class is called, so a refused attempt does not reach the headless
        // host and leaves streams already running alone.
        if (refuse_)
            return std::unexpected(std::string("The microphone could not be opened."));
        return HeadlessAudioHost::build_input_stream(device, config, std::move(on_data),
                                                     std::move(on_error));
    }
    // Atomic because a test flips it while the manager may be opening a stream on another thread.
    // It starts false, so tests that leave it alone get working streams.
    std::atomic<bool> refuse_ = false;
};

// Member order matters: make_manager() copies host_ into the manager and its gate callback writes
// to gate_profiles_, so both are declared before manager_. Destruction runs the other way round,
// so the manager's member reference goes before the vector it writes to.
class SpeechSettings : public test::SettingCommandsTest {
protected:
    SpeechSettings() {
        // Members are initialized before this body runs, so the manager already exists when its
        // microphone is listed; streams are started later, by the tests that need one.
        host_->add_device(platform::audio::headless_microphone("mic", "Built-in Microphone"));
        host_->set_default_input(platform::audio::DeviceId{"mic"});
        // Makes the external storage commands look for drives in a folder of the temporary home
        // rather than at the machine's own mount points.
        home_.set_env("WIM_DAX_VOLUME_ROOTS", (home_.root() / "volumes").string());
        EXPECT_TRUE(register_speech_settings_commands(dispatcher_, services_));
    }

    std::shared_ptr<AudioRecordingManager> make_manager() {
        // The manager reads and writes the same settings_ as the commands, so a profile stored by
        // a command is what it sees at the next restart. It gets no event sink of its own.
        audio_toolkit::recording::AudioApp app{
            .audio = host_,
            .events = nullptr,
            .get_settings = [this] { return settings_.get_settings(); },
            .update_settings =
                [this](const std::function<void(AppSettings&)>& change) {
                    settings_.update_settings(change);
                },
            .app_data_dir = [] { return core::app_data_dir(); },
            .resolve_resource_path =
                [](std::string_view relative) -> std::expected<fs::path, std::string> {
                // Drops the first ten characters of the requested path before looking it up among
                // the test resources; substr throws std::out_of_range if the path is shorter than
                // that.
                return wim_dax::test::resource_path(relative.substr(10));
            },
            .lid_closed = {}};
        return AudioRecordingManager::create(
            std::move(app), {.voice_gate = [this](const fs::path&, AcousticProfile profile) {
                // One entry is added per gate built, so back() is the profile of the newest one.
                gate_profiles_.push_back(profile);
                return std::expected<std::unique_ptr<audio_toolkit::VoiceDetector>, std::string>(
                    std::make_unique<EveryFrameIsSpeech>());
            }});
    }

    // Counts streams built so far, not those open now, so tests take a baseline and compare
    // against it.
    std::size_t streams_built() {
        return host_->input_streams_built(platform::audio::DeviceId{"mic"});
    }

    // Kept as the derived type so that tests can reach refuse_; the manager shares ownership of
    // the same object.
    std::shared_ptr<HostRefusingNewStreams> host_ = std::make_shared<HostRefusingNewStreams>();
    std::vector<AcousticProfile> gate_profiles_;
    std::shared_ptr<AudioRecordingManager> manager_ = make_manager();
    // The manager is handed over as a lookup that reads manager_ when it is called, while settings
    // and events are the fixture's own objects.
    SpeechSettingsServices services_{settings_,
                                     events_,
                                     [this] { return manager_; },
                                     {.settings = &settings_, .events = &events_}};
};

// The rows share one store and run in order, so a row that expects null can follow one that set a
// value: the blank store path has to remove "/models/tts", and the null runtime path has to remove
// "/rt". Volume is held to 0.0 to 1.0 and rate to 0.5 to 2.0. Paths are trimmed, but a voice id
// keeps its spaces unless it is nothing but whitespace, the wide space U+3000 included.
TEST_F(SpeechSettings, FrameRowsClampTrimAndKeepWhatTheyShould) {
    const struct {
        const char* command;
        json arguments;
        const char* field;
        json stored;
    } cases[] = {
        {"change_tts_volume_setting", {{"volume", 1.5}}, "tts_volume", 1.0},
        {"change_tts_volume_setting", {{"volume", -0.2}}, "tts_volume", 0.0},
        {"change_tts_volume_setting", {{"volume", 0.25}}, "tts_volume", 0.25},
        {"change_tts_rate_setting", {{"rate", 0.1}}, "tts_rate", 0.5},
        {"change_tts_rate_setting", {{"rate", 3.0}}, "tts_rate", 2.0},
        {"change_tts_default_voice_id_setting",
         {{"voiceId", " voice "}},
         "tts_default_voice_id",
         " voice "},
        {"change_tts_default_voice_id_setting",
         {{"voiceId", " \u3000 "}},
         "selected_tts_voice_id",
         nullptr},
        {"change_tts_default_voice_id_setting", json::object(), "tts_default_voice_id", nullptr},
        {"change_tts_stop_on_record_setting", {{"enabled", false}}, "tts_stop_on_record", false},
        {"change_tts_model_store_path_setting",
         {{"path", "  /models/tts \t"}},
         "tts_model_store_path",
         "/models/tts"},
        {"change_tts_model_store_path_setting", {{"path", "   "}}, "tts_model_store_path", nullptr},
        {"change_speech_runtime_path_setting", {{"path", " /rt "}}, "speech_runtime_path", "/rt"},
        {"change_speech_runtime_path_setting", {{"path", nullptr}}, "speech_runtime_path", nullptr},
    };
    for (const auto& c : cases) {
        // ok() leaves earlier events in place; cleared here, the list must end up holding one
        // settings-changed event with a null payload.
        events_.clear();
        EXPECT_EQ(ok(c.command, c.arguments), nullptr);
        EXPECT_EQ(stored()[c.field], c.stored) << c.command << " " << c.arguments.dump();
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr}) << "these rows never announce";
    }
    // The link between voice and model is tied to the provider, so it is set first; "amy" is then
    // stored as the model id as well.
    change([](AppSettings& s) { settings::field::selected_tts_provider_id(s) = "sherpa_pack"; });
    ok("change_tts_default_voice_id_setting", {{"voiceId", "amy"}});
    EXPECT_EQ(stored()["selected_tts_model_id"], "amy") << "the voice pack's model follows";
    argument_error("change_tts_volume_setting", {{"volume", "loud"}});
}

TEST_F(SpeechSettings, ASpeechRuntimeFolderAnotherUserCanChangeIsRefused) {
    const fs::path folder = home_.root() / "speech";
    fs::create_directories(folder / "runtime");
    // Accepted while the folder is private, which shows that the later refusal comes from the
    // permission change alone.
    ok("change_speech_runtime_path_setting", {{"path", folder.string()}});
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    // The same path is sent again, now with spaces around it. It is checked anew although it is
    // already stored, and the message quotes it trimmed.
    refused("change_speech_runtime_path_setting", {{"path", " " + folder.string() + " "}},
            "The speech runtime folder '" + folder.string() +
                "' cannot be used: other users can change '" + folder.string() +
                "', and Wim Dax would run the program in it as you.");
    EXPECT_EQ(stored()["speech_runtime_path"], folder.string()) << "the setting stays as it was";
}

TEST_F(SpeechSettings, EnginePreferenceTable) {
    const struct {
        const char* text;
        const char* provider;
        std::optional<std::string> model_before;
        json model_after;
    } cases[] = {
        {"auto", "system_builtin", std::nullopt, "system-default"},
        {"system", "system_builtin", "kept", "kept"},
        {"sherpa_onnx", "sherpa_pack", std::nullopt, "default voice"},
        {"sidecar", "local_sidecar_api", std::nullopt, "local-sidecar-default"},
    };
    for (const auto& c : cases) {
        // Each row sets its own starting point; otherwise the third row would begin with the model
        // "kept" left by the second and could not show that an empty model is filled from the
        // default voice.
        change([&](AppSettings& s) {
            settings::field::selected_tts_model_id(s) = c.model_before;
            settings::field::tts_default_voice_id(s) = "default voice";
        });
        ok("change_tts_engine_preference_setting", {{"preference", c.text}});
        EXPECT_EQ(stored()["tts_engine_preference"], c.text);
        EXPECT_EQ(stored()["selected_tts_provider_id"], c.provider);
        // A model already chosen survives the switch, as "kept" does; an empty one gets the
        // provider's default, which for sherpa_pack is the default voice.
        EXPECT_EQ(stored()["selected_tts_model_id"], c.model_after) << c.text;
    }
    // Preferences have to match exactly: other case, a leading space and empty text are refused
    // and quoted as sent. Acoustic profiles, by contrast, are trimmed and lowercased.
    for (const char* refused_text : {"Sidecar", " auto", ""}) {
        refused("change_tts_engine_preference_setting", {{"preference", refused_text}},
                std::string("Invalid TTS engine preference '") + refused_text + "'");
    }
}

TEST_F(SpeechSettings, AcousticProfileRebuildsAnOpenStream) {
    ASSERT_TRUE(manager_->start_microphone_stream());
    // Taken after the start, which builds a stream itself, so that built + 1 stands for the
    // rebuild alone.
    const auto built = streams_built();
    ok("change_acoustic_profile_setting", {{"profile", " QUIET "}});
    EXPECT_EQ(stored()["acoustic_profile"], "quiet");
    EXPECT_EQ(streams_built(), built + 1) << "the open stream was rebuilt";
    EXPECT_TRUE(manager_->stream_open());
    // The newest gate must carry the new profile; a rebuild that kept the old gate settings would
    // pass the count check but fail here.
    EXPECT_EQ(gate_profiles_.back(), AcousticProfile::Quiet);

    // The profile already stored touches neither the file nor the microphone.
    const std::string before = file_text();
    // The change to quiet above sent its own events, which would hide whether this repeated call
    // sends one.
    events_.clear();
    EXPECT_EQ(ok("change_acoustic_profile_setting", {{"profile", "quiet"}}), nullptr);
    EXPECT_EQ(streams_built(), built + 1);
    EXPECT_EQ(file_text(), before);
    EXPECT_TRUE(events_.events().empty());

    // The message shows the text after lowercasing, so "Loud" comes back as 'loud'.
    refused("change_acoustic_profile_setting", {{"profile", "Loud"}},
            "Invalid acoustic profile 'loud'");

    // A closed stream gets its new recorder at its next start.
    manager_->stop_microphone_stream();
    // The value does change here, from quiet to normal, but with no open stream nothing is built
    // and the microphone stays closed.
    ok("change_acoustic_profile_setting", {{"profile", "normal"}});
    EXPECT_FALSE(manager_->stream_open());
    EXPECT_EQ(streams_built(), built + 1);
}

TEST_F(SpeechSettings, AcousticProfileRefusesWhileTheMicrophoneIsInUse) {
    ASSERT_TRUE(manager_->start_microphone_stream());
    ASSERT_TRUE(manager_->try_start_recording("transcribe"));
    // refused() compares the file before and after, so a profile written first and left there when
    // the microphone turns out to be recording would fail here too.
    refused("change_acoustic_profile_setting", {{"profile", "quiet"}},
            "Failed to refresh the microphone profile: Stop recording before changing the "
            "acoustic profile.");
    refused("change_audio_enhancement_enabled_setting", {{"enabled", false}},
            "Stop recording before changing noise reduction.");
    refused("change_audio_enhancement_model_setting", {{"model", "spectral"}},
            "Stop recording before changing noise reduction.");
    // Ends the recording so that the next refusal comes from the held slot and its different
    // message, not from a recording still running.
    manager_->cancel_recording();

    // Someone else holding the recording slot makes the microphone busy.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder([&] {
        // The slot is a local of this thread, so it stays held until the wait below ends and the
        // function returns.
        auto slot = manager_->try_hold_recording_slot();
        std::unique_lock lock(mutex);
        held = slot.has_value();
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        // The command must not run before the slot is taken. The predicate also covers a
        // notification sent before this wait begins.
        changed.wait(lock, [&] { return held; });
    }
    refused("change_acoustic_profile_setting", {{"profile", "quiet"}},
            "Failed to refresh the microphone profile: The microphone is busy. Try changing the "
            "profile again.");
    {
        // Set under the mutex so that the holder cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    // The thread uses locals of this test by reference, so it has to end before they go. A failed
    // assertion inside refused() leaves only that function, so this line is still reached.
    holder.join();
    EXPECT_EQ(stored()["acoustic_profile"], "normal");
}

TEST_F(SpeechSettings, AFailingRestartRollsTheProfileBackAndMarksTheStreamFailed) {
    ASSERT_TRUE(manager_->start_microphone_stream());
    // Set after the stream is open, so the old stream is healthy and the failure falls on the
    // replacement.
    host_->refuse_ = true;
    // call() is used instead of refused() because only the start of the message is fixed; the rest
    // comes from the failed restart.
    const auto result = call("change_acoustic_profile_setting", {{"profile", "quiet"}});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to refresh the microphone profile: "))
        << result.error();
    EXPECT_EQ(stored()["acoustic_profile"], "normal");
    EXPECT_TRUE(manager_->stream_failed());

    // Noise reduction keeps its new value when the restart fails.
    host_->refuse_ = false;
    // The first half left the stream failed, so a working one is opened before refusing again;
    // without it the enhancement change would have no open stream to restart.
    const auto reopened = manager_->start_microphone_stream();
    ASSERT_TRUE(reopened) << reopened.error();
    host_->refuse_ = true;
    const auto enhancement =
        call("change_audio_enhancement_model_setting", {{"model", "Spectral"}});
    ASSERT_FALSE(enhancement);
    EXPECT_TRUE(enhancement.error().starts_with("Failed to refresh audio enhancement: "))
        << enhancement.error();
    // The call reports an error and yet the value is stored, capital letter included, so callers
    // cannot take this error to mean that nothing changed.
    EXPECT_EQ(stored()["audio_enhancement_model"], "Spectral");
}

TEST_F(SpeechSettings, NoiseReductionOnAClosedStreamOnlyWrites) {
    const auto built = streams_built();
    // The same commands rebuild an open stream; here the unchanged count shows that a closed one
    // is not opened just to apply the setting.
    ok("change_audio_enhancement_enabled_setting", {{"enabled", false}});
    EXPECT_EQ(stored()["audio_enhancement_enabled"], false);
    EXPECT_FALSE(manager_->stream_open());
    EXPECT_EQ(streams_built(), built);
    ok("change_audio_enhancement_model_setting", {{"model", "weird"}});
    EXPECT_EQ(stored()["audio_enhancement_model"], "weird") << "stored as sent";
}

TEST_F(SpeechSettings, ExternalStorageFollowsTheVolumeRoots) {
    const fs::path models =
        home_.root() / "volumes" / "Drive" / "WimDax" / "app-support" / "models";
    // The whole folder chain under the volume root is what detection has to find: "volumes" is the
    // root and "Drive" stands for a mounted volume.
    fs::create_directories(models / "stt");
    ok("change_external_model_storage_enabled_setting", {{"enabled", true}});
    EXPECT_EQ(stored()["external_model_storage_enabled"], true);
    auto status = events_.payloads("external-model-storage-changed");
    // back() on an empty vector is undefined, so the test stops here if no status was sent. The
    // last status counts because it reflects the finished change.
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back()["connected"], true);
    EXPECT_EQ(status.back()["resolved_path"], models.string());

    // With detection off and no path set yet, the drive is still there but no longer found, so
    // connected turns false.
    ok("change_external_model_storage_auto_detect_setting", {{"enabled", false}});
    EXPECT_EQ(stored()["external_model_storage_auto_detect"], false);
    EXPECT_EQ(events_.payloads("external-model-storage-changed").back()["connected"], false);

    // Switched off by hand so that the true expected below can only come from the path command,
    // which turns external storage on when given a path.
    change([](AppSettings& s) { settings::field::external_model_storage_enabled(s) = false; });
    ok("change_external_model_storage_path_setting", {{"path", "  " + models.string() + " "}});
    EXPECT_EQ(stored()["external_model_storage_path"], models.string());
    EXPECT_EQ(stored()["external_model_storage_enabled"], true);
    EXPECT_EQ(events_.payloads("external-model-storage-changed").back()["connected"], true);

    // Off again before the path is cleared, to show that a null path does not switch it back on.
    change([](AppSettings& s) { settings::field::external_model_storage_enabled(s) = false; });
    ok("change_external_model_storage_path_setting", {{"path", nullptr}});
    EXPECT_EQ(stored()["external_model_storage_path"], nullptr);
    EXPECT_EQ(stored()["external_model_storage_enabled"], false) << "none leaves the switch";
}

TEST_F(SpeechSettings, CreativeModelSelection) {
    // An id that is known but not installed and an id that is unknown give different messages, and
    // neither changes the stored selection.
    refused("set_creative_audio_model_selection", {{"modelId", "musicgen-small"}},
            "MusicGen Small is not ready yet. Download it before making it active.");
    refused("set_creative_audio_model_selection", {{"modelId", "nope"}},
            "Unknown creative audio model: nope");

    const fs::path folder = *core::creative_audio_models_dir() / "musicgen-small";
    for (const char* file : {"config.json", "model.safetensors", "generation_config.json",
                             "tokenizer.json", "preprocessor_config.json"}) {
        wim_dax::test::write_file(folder / file, "{}");
    }
    // The model's own files are in place now, yet it is still refused: being ready also takes the
    // Python program and the generation script written next. Their presence is enough here, as the
    // files are empty or hold just "{}".
    refused("set_creative_audio_model_selection", {{"modelId", "musicgen-small"}},
            "MusicGen Small is not ready yet. Download it before making it active.");
    // The model runs on the speech runtime's Python through the generation script.
    wim_dax::test::write_file(
        *core::tts_models_dir() / "runtime/linux-x64/speech-runtime/.venv/bin/python", "");
    wim_dax::test::write_file(*core::creative_audio_models_dir() /
                                  "runtime/hf-text-to-audio/scripts/hf_text_to_audio_generate.py",
                              "");
    const auto catalog = ok("set_creative_audio_model_selection", {{"modelId", "musicgen-small"}});
    EXPECT_EQ(stored()["selected_creative_audio_model_id"], "musicgen-small");
    // The refusals before this sent no event, so the list holds the single one from the successful
    // call, with the model id as its payload.
    EXPECT_EQ(events_.payloads("creative-audio-selection-changed"),
              std::vector<json>{"musicgen-small"});
    ASSERT_EQ(catalog["models"].size(), 5u);
    for (const auto& model : catalog["models"]) {
        // The reply is the refreshed catalog: one of the five models is selected and runnable, and
        // the others, without files, are neither.
        EXPECT_EQ(model["selected"], model["id"] == "musicgen-small") << model.dump();
        EXPECT_EQ(model["runnable"], model["id"] == "musicgen-small") << model.dump();
    }
    EXPECT_EQ(catalog["install_root"], core::creative_audio_models_dir()->string());
}

}  // namespace
}  // namespace wim_dax::commands::speech_settings
