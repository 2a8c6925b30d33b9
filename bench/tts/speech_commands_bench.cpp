// The speech command runner's own cost (an empty job, start to reply), the preset listing
// with its repair over 200 presets and 50 voice profiles, as the preset editor opens, and a
// profile's reference import.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "audio_toolkit/wav_samples.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"
#include "tts/commands/speech_core_fake.h"
#include "tts/commands/voice_preset_commands.h"
#include "tts/commands/voice_profile_commands.h"
#include "tts/speech/speech_queue.h"
#include "tts/voice_profile_list.h"

namespace {

using namespace wim_dax;

// Settings stored in the temporary home, announced to `events`.
settings::SettingsService settings_in(const test::TempHome& home, test::EventRecorder& events) {
    // The service keeps a reference to the home and a pointer to the recorder, so both must
    // outlive it. The callers declare home, then events, then the service, and destruction in
    // reverse order keeps to that.
    return settings::SettingsService({
        .store_path =
            [&home] {
                return std::expected<std::filesystem::path, std::string>(home.root() /
                                                                         "settings_store.json");
            },
        .secrets = std::make_shared<secrets::MemorySecretStore>(),
        .events = &events,
    });
}

// The job only returns 1, so the time measured is that of the runner around it.
void BM_RunTtsCommandEmptyJob(benchmark::State& state) {
    for (auto _ : state) {
        auto answer = tts::run_tts_command<int>("tts-command-bench",
                                                [] { return std::expected<int, std::string>(1); });
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_RunTtsCommandEmptyJob)->Unit(benchmark::kMicrosecond);

void BM_ListVoicePresets(benchmark::State& state) {
    test::TempHome home;
    test::EventRecorder events;
    settings::SettingsService service = settings_in(home, events);
    std::vector<std::string> profiles;
    // The profiles come first because the presets below refer to them by the ids that creation
    // returns.
    for (int n = 0; n < 50; ++n) {
        auto profile = tts::commands::create_tts_voice_profile("Voice " + std::to_string(n),
                                                               std::nullopt, std::nullopt);
        if (!profile) {
            state.SkipWithError(profile.error().c_str());
            return;
        }
        profiles.push_back(profile->id);
    }
    service.update_settings([&](settings::AppSettings& s) {
        // The presets already in the settings are removed, so the listing can be checked for
        // exactly 200.
        settings::field::tts_voice_presets(s).clear();
        for (int n = 0; n < 200; ++n) {
            settings::TtsVoicePreset preset{.id = "tts-preset-" + std::to_string(n),
                                            .label = "Preset " + std::to_string(n),
                                            .provider_id = "kokoro",
                                            .model_id = "kokoro-82m",
                                            .voice_id = "af_bella"};
            // Every fourth preset uses a voice profile, 50 in all. As n rises in steps of 4, n %
            // 50 reaches only the even positions, so 25 profiles are used twice each: presets 56
            // and 156 both take profile 6. The other 25 profiles are known but not referred to.
            if (n % 4 == 0) {
                preset.provider_id = "qwen3_native";
                preset.model_id = "qwen3-0.6b-base";
                preset.voice_profile_id = profiles[n % profiles.size()];
            }
            settings::field::tts_voice_presets(s).push_back(std::move(preset));
        }
        // The active id names a preset that was just stored, and preset 0 is one of those with a
        // voice profile.
        settings::field::tts_active_preset_id(s) = "tts-preset-0";
    });
    // The listing receives the profile lookup as a value it can call, so it works with the real
    // profiles made above.
    const tts::VoiceProfileIds profile_ids = tts::voice_profile_ids;
    for (auto _ : state) {
        auto presets = tts::commands::list_tts_voice_presets(service, profile_ids);
        // The count is part of the check: a repair that dropped or added presets would otherwise
        // go unnoticed and change the amount of work timed.
        if (!presets || presets->size() != 200) {
            state.SkipWithError("the presets were not all listed");
            return;
        }
        benchmark::DoNotOptimize(presets);
    }
}
BENCHMARK(BM_ListVoicePresets)->Unit(benchmark::kMillisecond);

// Giving a voice profile its reference: a 30-second 48 kHz stereo recording with a transcript
// read, folded to mono, resampled to 24 kHz and stored with the profile's record.
void BM_ImportThirtySecondStereoSample(benchmark::State& state) {
    // The recording, its samples and the profile are made once before the loop; only the import is
    // timed.
    test::TempHome home;
    test::EventRecorder events;
    settings::SettingsService service = settings_in(home, events);
    tts::commands::FakeSpeechCore core(service);
    // The 26 seconds of padding after the spoken sentence bring the file to about 30 seconds.
    const auto source =
        test::speech_file("A reference recording for the voice profile, read at an even pace.",
                          {.sample_rate = 48'000, .channels = 2, .pad_after_seconds = 26.0});
    // These samples are not passed to the import, which reads the file by its path; they serve the
    // check below and the counter at the end.
    const auto samples = audio_toolkit::read_wav_file_samples(source);
    const auto profile =
        tts::commands::create_tts_voice_profile("Narrator", std::nullopt, std::nullopt);
    if (!samples || !profile) {
        state.SkipWithError("the recording or the profile could not be made");
        return;
    }
    for (auto _ : state) {
        // Every iteration imports into the same profile, so from the second one on it already has
        // a reference.
        auto imported = tts::commands::import_tts_voice_profile_sample(
            core, profile->id, source.string(), std::string("What the recording says."));
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(imported);
    }
    // Reports the real length, since the spoken part may vary. Dividing by the rate gives seconds
    // as long as there is one value per frame: 1,440,000 values at 48,000 Hz are 30 seconds.
    state.counters["source_seconds"] =
        static_cast<double>(samples->samples.size()) / samples->sample_rate;
}
BENCHMARK(BM_ImportThirtySecondStereoSample)->Unit(benchmark::kMillisecond);

}  // namespace
