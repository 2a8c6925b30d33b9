#pragma once

// The built-in recogniser's speech asset on our Whisper engine, loaded through the engine
// loader: the asset file is found anew on each question, loaded on first use and kept, and heard
// in the language of the locale asked for, or in the language spoken when none was chosen. One
// transcription runs at a time.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/native_bridge/speech_asset.h"
#include "stt/engine_runners.h"
#include "stt/engines/transcription_result.h"
#include "stt/utterance_hearer.h"

namespace wim_dax::stt {

// The Whisper language of a locale ("pt_BR" and "pt-BR" are "pt", "zh-Hans" is "zh"); none
// when the engine knows no such language.
std::optional<std::string> whisper_language_of_locale(std::string_view locale);

class BuiltinWhisper final : public platform::native_bridge::SpeechAsset {
public:
    // `locate` gives the asset file when one is ready; `engines` loads it.
    BuiltinWhisper(std::function<std::optional<std::filesystem::path>()> locate,
                   std::shared_ptr<EngineLoader> engines);
    ~BuiltinWhisper() override;

    bool ready() const override;
    bool serves(std::string_view locale) const override;
    std::expected<platform::native_bridge::Recognition, std::string> recognize(
        std::span<const float> samples, std::string_view locale, bool detect) override;

    // Samples heard in the language of `locale`, with their segments; with `detect`, in the
    // language Whisper hears them in, that of `locale` where it is unsure. `stop` (when given)
    // ends the hearing early once it reads true.
    std::expected<engines::TranscriptionResult, std::string> hear(
        std::span<const float> samples, std::string_view locale, bool detect,
        const std::atomic<bool>* stop = nullptr);
    // Loads the asset ahead of the first words; its failure comes again with the first hearing.
    void preload();
    // How long the last hearing took on this machine; zero before the first.
    std::chrono::duration<double> last_decode() const {
        return std::chrono::duration<double>(last_decode_seconds_.load());
    }

private:
    std::expected<WhisperRunner*, std::string> engine();

    std::function<std::optional<std::filesystem::path>()> locate_;
    std::shared_ptr<EngineLoader> engines_;
    std::mutex mutex_;  // the engine runs one transcription at a time
    std::unique_ptr<WhisperRunner> engine_;
    std::filesystem::path loaded_;
    std::atomic<double> last_decode_seconds_{0};
};

// The utterances of a dictation heard by the built-in recogniser in the language of a locale,
// or with `detect` in the language spoken (see BuiltinWhisper::hear).
class BuiltinUtterances final : public UtteranceHearer {
public:
    BuiltinUtterances(BuiltinWhisper& whisper, std::string locale, bool detect)
        : whisper_(whisper), locale_(std::move(locale)), detect_(detect) {}

    std::expected<engines::TranscriptionResult, std::string> hear(
        std::span<const float> samples, const std::atomic<bool>* stop) override {
        return whisper_.hear(samples, locale_, detect_, stop);
    }
    std::chrono::duration<double> last_decode() const override { return whisper_.last_decode(); }

private:
    BuiltinWhisper& whisper_;
    std::string locale_;
    bool detect_;
};

}  // namespace wim_dax::stt
