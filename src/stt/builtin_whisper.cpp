/*
 * Keeps one Whisper engine for the built-in recogniser and runs one hearing on it at a time. A
 * locale is reduced to a Whisper language, the asset file is located, the engine is loaded or
 * reused, and the outcome is returned either as it is or as trimmed phrases timed in milliseconds.
 * `preload` and `hear` take the mutex before they call `engine`, which does no locking of its own.
 */
#include "stt/builtin_whisper.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "stt/engines/whisper_ggml/languages.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

namespace fs = std::filesystem;
using platform::native_bridge::Recognition;
using platform::native_bridge::RecognizedPhrase;

// Below this, Whisper's likeliest language is a guess: a word or two, a murmur, noise.
constexpr float kLeastLanguageProbability = 0.5f;

// Negative times are raised to zero first, since a negative value cast to unsigned would become
// huge: 1.5 gives 1500, -0.02 gives 0.
std::uint64_t to_ms(float seconds) {
    return static_cast<std::uint64_t>(std::lround(std::max(0.0f, seconds) * 1000.0f));
}

Recognition recognition_of(const engines::TranscriptionResult& result) {
    Recognition recognition{.text = result.text};
    // A result without segments still yields its text, only with no phrases.
    for (const auto& segment :
         result.segments.value_or(std::vector<engines::TranscriptionSegment>{})) {
        const auto text = text::trim(segment.text);
        if (text.empty()) {
            continue;
        }
        recognition.phrases.push_back(RecognizedPhrase{.text = std::string(text),
                                                       .start_ms = to_ms(segment.start),
                                                       .end_ms = to_ms(segment.end)});
    }
    return recognition;
}

}  // namespace

std::optional<std::string> whisper_language_of_locale(std::string_view locale) {
    // Cuts at the first separator, so "pt_BR.UTF-8" gives "pt"; with no separator the whole string
    // is kept.
    std::string code(locale.substr(0, locale.find_first_of("-_.@")));
    // The parameter is `unsigned char` because `tolower` is undefined for negative values, which a
    // plain `char` can hold.
    std::ranges::transform(code, code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!engines::whisper_ggml::language_id(code)) {
        return std::nullopt;
    }
    return code;
}

BuiltinWhisper::BuiltinWhisper(std::function<std::optional<fs::path>()> locate,
                               std::shared_ptr<EngineLoader> engines)
    : locate_(std::move(locate)), engines_(std::move(engines)) {}

BuiltinWhisper::~BuiltinWhisper() = default;

// Says that a file was located, not that it loads. The mutex is not taken, so the question is
// answered even while a hearing runs.
bool BuiltinWhisper::ready() const {
    return locate_().has_value();
}

bool BuiltinWhisper::serves(std::string_view locale) const {
    return whisper_language_of_locale(locale).has_value();
}

// The caller must hold `mutex_` and keep it while using the pointer: a later call that finds
// another file destroys the engine behind it.
std::expected<WhisperRunner*, std::string> BuiltinWhisper::engine() {
    const auto file = locate_();
    if (!file) {
        return std::unexpected(
            std::string("The Whisper model of the built-in recogniser is not ready yet."));
    }
    // Files are compared by path. After a failed load `engine_` is null, so the next call tries
    // again whatever `loaded_` still says.
    if (engine_ && loaded_ == *file) {
        return engine_.get();
    }
    // The old engine is freed before the new one is loaded, so that two models are never in memory
    // together.
    engine_.reset();
    // The recogniser stays loaded beside the program all day: its matrices are held in 8 bits.
    auto loaded = engines_->load_whisper(*file, {.use_gpu = false, .eight_bit_weights = true});
    if (!loaded) {
        return std::unexpected(
            fmt::format("The Whisper model of the built-in recogniser could not be loaded: {}",
                        loaded.error().message()));
    }
    engine_ = std::move(*loaded);
    loaded_ = *file;
    log::info(kTranscriptionLog, "The built-in recogniser loaded its Whisper model {}",
              file->string());
    return engine_.get();
}

void BuiltinWhisper::preload() {
    std::lock_guard lock(mutex_);
    if (auto loaded = engine(); !loaded) {
        log::warn(kTranscriptionLog, "{}", loaded.error());
    }
}

std::expected<engines::TranscriptionResult, std::string> BuiltinWhisper::hear(
    std::span<const float> samples, std::string_view locale, bool detect,
    const std::atomic<bool>* stop) {
    // Checked before the lock, so an unsupported locale fails at once instead of waiting for a
    // running hearing.
    const auto language = whisper_language_of_locale(locale);
    if (!language) {
        return std::unexpected(fmt::format(
            "The built-in recogniser does not hear the language of the locale {}.", locale));
    }
    std::lock_guard lock(mutex_);
    auto whisper = engine();
    if (!whisper) {
        return std::unexpected(std::move(whisper.error()));
    }
    // With `detect` the locale's language is only the fallback: a likeliest language at 0.4 is
    // below the 0.5 floor, so the locale decides. Without it the language is fixed.
    const engines::whisper::WhisperInferenceParams params =
        detect ? engines::whisper::WhisperInferenceParams{.unsure_language = *language,
                                                          .least_language_probability =
                                                              kLeastLanguageProbability,
                                                          .stop = stop}
               : engines::whisper::WhisperInferenceParams{.language = *language, .stop = stop};
    // Started after the lock and the load, so that `last_decode` reports the transcription alone.
    const auto began = std::chrono::steady_clock::now();
    auto heard = (*whisper)->transcribe(samples, params);
    if (!heard) {
        return std::unexpected(heard.error().message());
    }
    // Only a hearing that succeeds updates the time. The field is atomic because `last_decode`
    // reads it without the mutex.
    last_decode_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return std::move(*heard);
}

std::expected<Recognition, std::string> BuiltinWhisper::recognize(std::span<const float> samples,
                                                                  std::string_view locale,
                                                                  bool detect) {
    // Silence of zero length succeeds with an empty result, before the locale is looked at or a
    // model is loaded.
    if (samples.empty()) {
        return Recognition{};
    }
    auto heard = hear(samples, locale, detect);
    if (!heard) {
        return std::unexpected(std::move(heard.error()));
    }
    return recognition_of(*heard);
}

}  // namespace wim_dax::stt
