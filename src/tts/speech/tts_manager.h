#pragma once

// The speech manager: the one road into speech output. It holds the application, the count of
// models in use, the stop flag of the playback started last, the system voices listed and the
// last output remembered, each behind a lock of its own.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_usage.h"
#include "settings/settings_types.h"
#include "tts/speak_request.h"
#include "tts/speech/speech_app.h"
#include "tts/speech/speech_engines.h"

namespace wim_dax::tts {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct LastOutput {
    std::string text;
    std::optional<std::string> locale;
};

class TtsManager : public std::enable_shared_from_this<TtsManager> {
public:
    explicit TtsManager(std::shared_ptr<SpeechApp> app,
                        SpeechEngineTable engines = speech_engine_table());

    SpeechApp& app() const { return *app_; }
    const SpeechEngineTable& engines() const { return engines_; }
    const std::shared_ptr<models::ModelUsageRegistry>& model_usage() const { return model_usage_; }

    // Takes a place in the speech command queue and blocks until the request was spoken,
    // stopped or failed on the thread `thread_name`.
    std::expected<void, std::string> speak(SpeakRequest request, std::string_view thread_name);

    // Blocks the calling worker until every chunk of the text is a WAV file on the thread
    // "tts-render-chunks": the paths in chunk order, owned by the caller. `cancel` set between
    // chunks ends it with the paths so far.
    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        TtsRenderRequest request, StopFlag cancel);

    // The system engine's voices, listed once per process: a successful listing is kept and
    // given from then on; a failed one leaves nothing kept. The lock is not held while listing.
    std::expected<std::vector<VoiceInfo>, std::string> system_voices(
        const settings::AppSettings& settings);

    // Empties the kept system voices, so the next listing enumerates them again.
    void forget_system_voices();

    void remember_last_output(std::string text, std::optional<std::string> locale);
    std::optional<LastOutput> last_output() const;

    // Sets the stop flag of the playback started last, if any.
    void stop_playback();
    StopFlag current_stop_flag() const;
    // Stops the playback started last and makes `flag` the current one.
    void replace_stop_flag(StopFlag flag);
    // Removes `flag` unless a newer request installed its own.
    void remove_stop_flag(const StopFlag& flag);

private:
    std::shared_ptr<SpeechApp> app_;
    SpeechEngineTable engines_;
    std::shared_ptr<models::ModelUsageRegistry> model_usage_ =
        std::make_shared<models::ModelUsageRegistry>();
    mutable std::mutex playback_stop_mutex_;
    StopFlag playback_stop_;
    EngineVoices list_system_voices_;
    std::mutex system_voices_mutex_;
    std::optional<std::vector<VoiceInfo>> system_voices_;
    mutable std::mutex last_output_mutex_;
    std::optional<LastOutput> last_output_;
};

// Makes the speech store and copies the assets of older versions into it; a failure is logged
// once and the manager is returned all the same.
std::shared_ptr<TtsManager> init_tts_store(std::shared_ptr<SpeechApp> app,
                                           const settings::AppSettings& settings,
                                           SpeechEngineTable engines = speech_engine_table());

// The store folder made, then the legacy migration; the first failure.
std::expected<void, std::string> prepare_tts_store(const settings::AppSettings& settings);

}  // namespace wim_dax::tts
