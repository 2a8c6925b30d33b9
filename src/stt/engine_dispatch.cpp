/*
 * Turns samples into cleaned text through whichever engine is loaded. run_engine visits the
 * engine's handle with a Dispatch, whose matching overload derives the call's arguments from the
 * settings and brings the engine's result or error into one common type. In-process results go
 * through engine_output, which decides on timed segments from the engine's raw text.
 * finalize_transcript_text rewrites the text only after that, so segments keep the engine's own
 * wording.
 */
#include "stt/engine_dispatch.h"

#include <cmath>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "platform/text/trim.h"
#include "settings/field/custom_filler_words.h"
#include "settings/field/custom_words.h"
#include "settings/field/selected_language.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/field/word_correction_threshold.h"
#include "text_rules/custom_words.h"
#include "text_rules/filler_words.h"
#include "text_rules/regex.h"

namespace wim_dax::stt {
namespace {

using models::EngineType;
using settings::AppSettings;

// Returns a whole format string, not just a prefix. Each one needs its single {} placeholder,
// because failure() formats the message into it. The return after the switch covers a value that
// none of the cases names.
std::string_view failure_prefix(EngineType type) {
    switch (type) {
        case EngineType::Whisper:
            return "Whisper transcription failed: {}";
        case EngineType::Parakeet:
            return "Parakeet transcription failed: {}";
        case EngineType::Moonshine:
            return "Moonshine transcription failed: {}";
        case EngineType::MoonshineStreaming:
            return "Moonshine streaming transcription failed: {}";
        case EngineType::SenseVoice:
            return "SenseVoice transcription failed: {}";
        case EngineType::GigaAM:
            return "GigaAM transcription failed: {}";
        case EngineType::MlxAudioStt:
            return "MLX transcription failed: {}";
        case EngineType::GemmaAudioStt:
            return "Gemma audio transcription failed: {}";
        case EngineType::HiggsAudioStt:
            return "Higgs audio transcription failed: {}";
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return "Apple Speech transcription failed: {}";
    }
    return "Transcription failed: {}";
}

// The format string is chosen at run time, so fmt cannot check it at compile time and fmt::runtime
// is required. The message is an argument, so braces inside it are printed as they are.
std::string failure(EngineType type, std::string_view message) {
    return fmt::format(fmt::runtime(failure_prefix(type)), message);
}

// Compiled on first use and then shared, as a static local is initialised once even with several
// threads. The pattern ignores case and matches whole words: "Scratch  that please" matches,
// "scratch thatch" does not.
const text_rules::Regex& retraction_cue() {
    static const auto cue =
        text_rules::Regex::compile_fixed(R"((?i)\bscratch\s+that(?:\s+please)?\b)");
    return cue;
}

// Negative times become 0 first, since the result is unsigned. The rest is rounded to the nearest
// millisecond: 1.2346 s gives 1235, where plain truncation would give 1234.
std::uint64_t to_ms(float seconds) {
    const double clamped = seconds < 0.0f ? 0.0 : static_cast<double>(seconds);
    return static_cast<std::uint64_t>(std::llround(clamped * 1000.0));
}

// The output of an in-process engine, with the segments the mode asks for.
std::expected<TranscriptionOutput, std::string> engine_output(
    EngineType type, std::expected<engines::TranscriptionResult, engines::EngineError> result,
    SegmentMode mode) {
    if (!result) {
        return std::unexpected(failure(type, result.error().message()));
    }
    // An engine that reports no segments gives an empty span, so the timed list is empty even when
    // the mode is Always.
    const std::span<const engines::TranscriptionSegment> segments =
        result->segments ? std::span<const engines::TranscriptionSegment>(*result->segments)
                         : std::span<const engines::TranscriptionSegment>();
    // This has to run before the next statement moves result->text away, because the retraction
    // cue is searched in that text.
    auto timed = to_timed_segments(mode, result->text, segments);
    return TranscriptionOutput{.text = std::move(result->text), .segments = std::move(timed)};
}

// Visitor for LoadedEngine::handle with one overload for each way of calling an engine. std::visit
// needs a callable overload for every alternative, so a new handle type needs one here too. Most
// members are references or views, so an instance must not outlive the arguments of run_engine.
struct Dispatch {
    LoadedEngine& engine;
    std::span<const float> samples;
    const AppSettings& settings;
    SegmentMode mode;
    const std::optional<std::vector<std::string>>& prompt_words;
    AppleSpeechRecognizer& apple_speech;

    using Output = std::expected<TranscriptionOutput, std::string>;

    // The only overload that uses prompt_words; they reach Whisper as its initial prompt.
    Output operator()(std::unique_ptr<WhisperRunner>& whisper) const {
        return engine_output(engine.type,
                             whisper->transcribe(samples, whisper_request(settings, prompt_words)),
                             mode);
    }
    Output operator()(std::unique_ptr<SenseVoiceRunner>& sense_voice) const {
        return engine_output(
            engine.type,
            sense_voice->transcribe(
                samples, sense_voice_language(settings::field::selected_language(settings)), true),
            mode);
    }
    // Several engine types share this runner, so engine.type is what tells their error messages
    // apart. No language is passed on.
    Output operator()(std::unique_ptr<SampleRunner>& runner) const {
        return engine_output(engine.type, runner->transcribe(samples), mode);
    }
    // A sidecar returns plain text, so the segments stay empty whatever the mode.
    Output operator()(std::unique_ptr<SidecarEngine>& sidecar) const {
        auto text = sidecar->transcribe(samples);
        if (!text) {
            return std::unexpected(failure(engine.type, text.error()));
        }
        return TranscriptionOutput{.text = std::move(*text)};
    }
    // The recognizer makes its own timed segments, which are handed on without going through
    // to_timed_segments.
    Output operator()(AppleSpeechEngine apple) const {
        auto transcript = apple_speech.transcribe(
            apple.streaming, samples,
            apple_speech_language(settings::field::selected_language(settings)));
        if (!transcript) {
            return std::unexpected(failure(engine.type, transcript.error()));
        }
        return TranscriptionOutput{.text = std::move(transcript->text),
                                   .segments = std::move(transcript->segments)};
    }
};

}  // namespace

// "auto" leaves the language unset in the request. Both Chinese script variants become "zh", and
// any other code passes unchanged.
std::optional<std::string> whisper_language(std::string_view selected_language) {
    if (selected_language == "auto") {
        return std::nullopt;
    }
    if (selected_language == "zh-Hans" || selected_language == "zh-Hant") {
        return std::string("zh");
    }
    return std::string(selected_language);
}

// Only five codes get through, with the Chinese variants folded into "zh". Anything else falls
// back to "auto", so "fr" gives "auto" here while whisper_language would keep "fr".
std::string sense_voice_language(std::string_view selected_language) {
    if (selected_language == "zh-Hans" || selected_language == "zh-Hant" ||
        selected_language == "zh") {
        return "zh";
    }
    for (const std::string_view kept : {"yue", "en", "ja", "ko"}) {
        if (selected_language == kept) {
            return std::string(kept);
        }
    }
    return "auto";
}

// Script variants are kept here: "zh-Hant" stays "zh-Hant", unlike in the two functions above.
std::optional<std::string> apple_speech_language(std::string_view selected_language) {
    if (selected_language == "auto") {
        return std::nullopt;
    }
    return std::string(selected_language);
}

// All three settings must agree. A translated output with target "de" gives false even when the
// route preference is WhisperEnglish.
bool whisper_translates(const AppSettings& settings) {
    using settings::TranslationRoutePreference;
    return settings::field::translation_output_mode(settings) ==
               settings::TranslationOutputMode::Translated &&
           settings::field::translation_target_language(settings) == "en" &&
           (settings::field::translation_route_preference(settings) ==
                TranslationRoutePreference::Auto ||
            settings::field::translation_route_preference(settings) ==
                TranslationRoutePreference::WhisperEnglish);
}

// A missing word list and an empty one both leave the prompt unset. Otherwise the words are joined
// in order, so "tensor" and "kernel" become "tensor, kernel".
engines::whisper::WhisperInferenceParams whisper_request(
    const AppSettings& settings, const std::optional<std::vector<std::string>>& prompt_words) {
    std::optional<std::string> prompt;
    if (prompt_words && !prompt_words->empty()) {
        prompt = fmt::format("{}", fmt::join(*prompt_words, ", "));
    }
    return {.language = whisper_language(settings::field::selected_language(settings)),
            .initial_prompt = std::move(prompt),
            .no_speech_thold = 0.2f,
            .n_threads = 0,
            .translate = whisper_translates(settings),
            .print_special = false,
            .print_progress = false,
            .print_realtime = false,
            .print_timestamps = false,
            .suppress_blank = true,
            .suppress_nst = true};
}

// The regex runs only in OnRetraction mode; Always and Never are settled without reading the text.
bool keeps_segments(SegmentMode mode, std::string_view engine_text) {
    return mode == SegmentMode::Always ||
           (mode == SegmentMode::OnRetraction && retraction_cue().matches(engine_text));
}

std::vector<TimedSegment> to_timed_segments(
    SegmentMode mode, std::string_view engine_text,
    std::span<const engines::TranscriptionSegment> engine_segments, std::uint64_t offset_ms) {
    if (!keeps_segments(mode, engine_text)) {
        return {};
    }
    std::vector<TimedSegment> timed;
    timed.reserve(engine_segments.size());
    for (const auto& segment : engine_segments) {
        const std::uint64_t start_ms = offset_ms + to_ms(segment.start);
        timed.push_back({.text = std::string(text::trim(segment.text)),
                         .start_ms = start_ms,
                         .end_ms = std::max(start_ms, offset_ms + to_ms(segment.end))});
    }
    return timed;
}

// Custom words are applied before filler words are removed, so the filler rules see the corrected
// spelling. Without custom words the correction step is skipped and the text goes straight to
// filler removal.
std::string finalize_transcript_text(std::string_view engine_text, const AppSettings& settings) {
    std::string text(engine_text);
    if (!settings::field::custom_words(settings).empty()) {
        text = text_rules::apply_custom_words(text, settings::field::custom_words(settings),
                                              settings::field::word_correction_threshold(settings));
    }
    // The filler rules are given one "zh" for both script variants. The view points into settings
    // or at a literal, so no copy is needed.
    std::string_view language = settings::field::selected_language(settings);
    if (language == "zh-Hans" || language == "zh-Hant") {
        language = "zh";
    }
    return text_rules::remove_filler_words(text, language,
                                           settings::field::custom_filler_words(settings));
}

// A failed engine call returns its error untouched. On success only the text is replaced; the
// segments stay as the visitor produced them.
std::expected<TranscriptionOutput, std::string> run_engine(
    LoadedEngine& engine, std::span<const float> samples, const AppSettings& settings,
    SegmentMode mode, const std::optional<std::vector<std::string>>& prompt_words,
    AppleSpeechRecognizer& apple_speech) {
    auto output = std::visit(Dispatch{engine, samples, settings, mode, prompt_words, apple_speech},
                             engine.handle);
    if (!output) {
        return output;
    }
    output->text = finalize_transcript_text(output->text, settings);
    return output;
}

}  // namespace wim_dax::stt
