/*
 * Takes one recording from raw samples to a response record: locale, input checks, conversion to
 * 16 kHz, recognition, collected text, JSON. The outer function, transcribe_with_recognizer, turns
 * errors into failure records, while transcribe_apple_speech_samples does the work and returns its
 * errors as values. The checks run in a fixed order, so when several things are wrong the first
 * one decides the message.
 */
#include "platform/native_bridge/speech_transcription.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/audio/resampler_engine.h"
#include "platform/native_bridge/bridge_json.h"
#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/speech_locale.h"
#include "platform/text/trim.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr std::int32_t kRecognizerRate = 16000;

std::string format_description(std::int32_t rate) {
    return fmt::format("1 ch, {} Hz, Float32", rate);
}

// Cuts down to whole milliseconds: 24000 samples at 16000 Hz give 1500. The division is done in
// double, so a recording shorter than a second does not become zero. The rate must not be zero,
// which transcribe_apple_speech_samples ensures before it gets here.
std::uint64_t duration_ms(std::int64_t sample_count, std::int32_t sample_rate) {
    return static_cast<std::uint64_t>(static_cast<double>(sample_count) / sample_rate * 1000.0);
}

}  // namespace

std::string collect_results(const std::vector<std::string>& results, bool progressive) {
    std::string text;
    for (const std::string& result : results) {
        const std::string_view trimmed = text::trim(result);
        if (trimmed.empty()) {
            continue;
        }
        // Each progressive result replaces the one before: "he", "hello" ends as "hello", where
        // the other mode gives "he hello". Blank results were skipped above, so a blank last one
        // cannot wipe out the text.
        if (progressive) {
            text = trimmed;
            continue;
        }
        text += (text.empty() ? "" : " ") + std::string(trimmed);
    }
    return text;
}

std::expected<std::vector<float>, std::string> convert_to_16k(std::span<const float> samples,
                                                              std::int32_t sample_rate) {
    // Both rates are integers, so this holds for exactly 16000, and the samples are then copied
    // unchanged.
    if (std::abs(sample_rate - kRecognizerRate) < 0.5) {
        return std::vector<float>(samples.begin(), samples.end());
    }
    // The expected output length with 1024 samples to spare: 8000 samples at 8000 Hz give 16000 +
    // 1024 = 17024. It sizes the reserve below, and a value past the int32 range is refused before
    // any memory is asked for.
    const double capacity =
        std::ceil(static_cast<double>(kRecognizerRate) / sample_rate * samples.size()) + 1024;
    if (capacity > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected("Failed to allocate converted Apple Speech audio buffer.");
    }
    auto engine = platform::audio::ResamplerEngine::create(static_cast<std::uint32_t>(sample_rate),
                                                           kRecognizerRate);
    if (!engine) {
        return std::unexpected(
            fmt::format("Failed to create Apple Speech audio converter from {} to {}.",
                        format_description(sample_rate), format_description(kRecognizerRate)));
    }
    std::vector<float> converted;
    converted.reserve(static_cast<std::size_t>(capacity));
    if (!engine->process(samples, converted)) {
        return std::unexpected("Apple Speech audio conversion failed.");
    }
    return converted;
}

std::expected<AppleSpeechPayload, std::string> transcribe_apple_speech_samples(
    SpeechRecognizer& recognizer, const float* samples, std::int64_t sample_count,
    std::int32_t sample_rate, const char* locale, bool progressive) {
    const auto resolved = resolve_supported_locale(locale);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    // Must come before the span is built, since a negative count would turn into a huge size.
    if (sample_count < 1) {
        return std::unexpected("Audio input is empty.");
    }
    if (sample_rate < 1) {
        return std::unexpected("Audio sample rate is invalid.");
    }
    const auto input = convert_to_16k(
        std::span<const float>(samples, static_cast<std::size_t>(sample_count)), sample_rate);
    if (!input) {
        return std::unexpected(input.error());
    }
    const auto results = recognizer.recognize(*input, progressive);
    if (!results) {
        return std::unexpected("Apple Speech failed for " + *resolved + ": " + results.error());
    }
    // A recording whose results are all blank still succeeds, with empty text and no segment.
    AppleSpeechPayload payload{.text = collect_results(*results, progressive)};
    if (!payload.text.empty()) {
        // The end is worked out from the caller's own count and rate, not from the converted
        // samples, so it matches the recording as it was passed in.
        payload.segments.push_back({.start_ms = 0,
                                    .end_ms = duration_ms(sample_count, sample_rate),
                                    .text = payload.text});
    }
    return payload;
}

std::string apple_speech_payload_json(const AppleSpeechPayload& payload) {
    std::string segments;
    for (const AppleSpeechPayloadSegment& segment : payload.segments) {
        // Doubled braces are fmt's escape for literal ones. The comma depends on what has been
        // built so far, so the first segment gets none.
        segments +=
            fmt::format(R"({}{{"start_ms":{},"end_ms":{},"text":{}}})", segments.empty() ? "" : ",",
                        segment.start_ms, segment.end_ms, bridge_json_string(segment.text));
    }
    return fmt::format(R"({{"text":{},"segments":[{}]}})", bridge_json_string(payload.text),
                       segments);
}

AppleSpeechTranscriptionResponse* transcribe_with_recognizer(
    SpeechRecognizer& recognizer, const float* samples, std::int32_t sample_count,
    std::int32_t sample_rate, const char* locale, std::int32_t progressive) {
    // Where the system speech service would be missing, the model is.
    if (const auto reason = recognizer.unavailable_reason()) {
        return failure_record<AppleSpeechTranscriptionResponse>(*reason);
    }
    if (samples == nullptr) {
        return failure_record<AppleSpeechTranscriptionResponse>(
            "Apple SpeechAnalyzer received null audio samples.");
    }
    std::optional<AppleSpeechPayload> payload;
    // Stays the message when an exception ends the attempt; a returned error replaces it.
    std::string error = "Unknown Apple Speech error";
    try {
        // Just the value 1 asks for progressive results; other numbers, negative ones included,
        // mean the joined mode.
        auto outcome = transcribe_apple_speech_samples(recognizer, samples, sample_count,
                                                       sample_rate, locale, progressive == 1);
        if (outcome) {
            payload = std::move(*outcome);
        } else {
            error = outcome.error();
        }
    } catch (const std::exception&) {
    }
    if (!payload) {
        return failure_record<AppleSpeechTranscriptionResponse>(error);
    }
    std::string json;
    try {
        json = apple_speech_payload_json(*payload);
    } catch (const nlohmann::json::exception& encoding) {
        return failure_record<AppleSpeechTranscriptionResponse>(encoding.what());
    }
    // The record is made once the JSON is complete, so an encoding failure leaves no half-filled
    // record behind.
    auto* response = new_bridge_record<AppleSpeechTranscriptionResponse>();
    response->json = copy_bridge_text(json);
    response->status = 1;
    return response;
}

// An unsupported locale settles the answer as 0 without asking the recogniser whether it can run.
std::int32_t locale_installed_for(SpeechRecognizer& recognizer, const char* locale) {
    return resolve_supported_locale(locale) && !recognizer.unavailable_reason() ? 1 : 0;
}

}  // namespace wim_dax::platform::native_bridge
