/*
 * Reads a WAV clip into mono float samples, hands them to whichever engine the run holds, and
 * returns the finished text with its timing. transcribe_entry_audio drives the path:
 * read_clip_samples decodes, averages the channels and resamples, then
 * transcribe_regression_samples visits the engine variant and finalises the text under the
 * settings. Failures travel as message strings in std::expected, so the first step that fails ends
 * the clip. The code keeps no state of its own between clips; settings and engine come in by
 * reference.
 */
#include "cli/regression/regression_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/core.h>

#include "audio_toolkit/wav_reader.h"
#include "cli/regression/regression_mlx_audio.h"
#include "platform/native_bridge/apple_speech_bridge.h"
#include "settings/field/selected_language.h"
#include "settings/field/translate_to_english.h"
#include "stt/engine_dispatch.h"

namespace wim_dax::cli::regression {
namespace {

using audio_toolkit::WavReader;
using audio_toolkit::WavSampleFormat;
using TextResult = std::expected<std::string, std::string>;

// `read` picks the reader call and `convert` turns its value into a float, so both sample formats
// share one loop. The first failed read drops the values gathered so far: the caller gets every
// sample or an error, not a shortened clip.
template <typename Sample, typename Convert>
std::expected<std::vector<float>, std::string> read_all(WavReader& reader, Sample read,
                                                        Convert convert, std::string_view kind) {
    std::vector<float> samples;
    // Reserving the smaller of the two counts only saves reallocations; the loop still runs to
    // total_samples(), and push_back grows the vector if needed.
    samples.reserve(std::min<std::uint64_t>(reader.total_samples(), reader.available_samples()));
    for (std::uint32_t i = 0; i < reader.total_samples(); ++i) {
        const auto sample = read(reader);
        if (!sample) {
            return std::unexpected(
                fmt::format("Failed reading WAV {} samples: {}", kind, sample.error()));
        }
        samples.push_back(convert(*sample));
    }
    return samples;
}

std::expected<std::vector<float>, std::string> read_interleaved(WavReader& reader) {
    if (reader.spec().format == WavSampleFormat::Float) {
        return read_all(
            reader, [](WavReader& r) { return r.read_float(); }, [](float v) { return v; },
            "float");
    }
    // For 16 bits the scale is 2^-15, so -32768 becomes -1.0, 16384 becomes 0.5 and 32767 stays
    // just below 1.0. A power of two keeps the scale itself exact in a float.
    const float scale = std::ldexp(1.0f, -(static_cast<int>(reader.spec().bits_per_sample) - 1));
    return read_all(
        reader, [](WavReader& r) { return r.read_int(); },
        [scale](std::int32_t v) { return static_cast<float>(v) * scale; }, "int");
}

// Takes the result by value so that its text can be moved out; `label` only serves the error
// message.
TextResult engine_text(stt::EngineResult result, std::string_view label) {
    if (!result) {
        return std::unexpected(
            fmt::format("{} transcription failed: {}", label, result.error().message()));
    }
    return std::move(result->text);
}

// Unlike dictation, Whisper is given the Chinese script codes as they are: only "auto" means
// none, as for the system speech recogniser.
std::optional<std::string> recognition_language(std::string_view selected_language) {
    return stt::apple_speech_language(selected_language);
}

TextResult whisper_text(const settings::AppSettings& settings, stt::WhisperRunner& runner,
                        std::span<const float> samples) {
    const stt::engines::whisper::WhisperInferenceParams params{
        .language = recognition_language(settings::field::selected_language(settings)),
        .no_speech_thold = 0.2f,
        .n_threads = 0,
        .translate = settings::field::translate_to_english(settings),
        .suppress_blank = true,
        .suppress_nst = true,
    };
    return engine_text(runner.transcribe(samples, params), "Whisper");
}

// The bridge is a C interface, so the language goes in as a pointer, null when none is set, and
// the result comes back as an allocation that this function has to free.
TextResult apple_speech_text(const settings::AppSettings& settings, bool progressive,
                             std::span<const float> samples) {
    const auto language = recognition_language(settings::field::selected_language(settings));
    // `language` is a local that lives past the call, which keeps the c_str() pointer valid while
    // the bridge reads it.
    AppleSpeechResult* result =
        apple_speech_transcribe(progressive ? 1 : 0, samples.data(), samples.size(),
                                language ? language->c_str() : nullptr);
    if (result == nullptr) {
        return std::unexpected(std::string("Apple Speech transcription failed: out of memory"));
    }
    // A null text marks failure, and the error may be null too, hence the empty fallback. Both
    // branches copy into std::string before the result is freed below; a view of its fields would
    // dangle.
    TextResult text = result->text != nullptr
                          ? TextResult(std::string(result->text))
                          : std::unexpected(fmt::format("Apple Speech transcription failed: {}",
                                                        result->error ? result->error : ""));
    apple_speech_result_free(result);
    return text;
}

TextResult engine_transcript(const settings::AppSettings& settings, RegressionEngine& engine,
                             std::vector<float> samples) {
    // The span views the `samples` parameter, which is owned by the enclosing function and
    // outlives the visit. With one overload for each alternative, adding an engine to the variant
    // does not compile until it is handled here.
    struct Visitor {
        const settings::AppSettings& settings;
        std::span<const float> samples;
        TextResult operator()(RegressionEngine::Whisper& w) const {
            return whisper_text(settings, *w.runner, samples);
        }
        TextResult operator()(RegressionEngine::SenseVoice& s) const {
            return engine_text(
                s.runner->transcribe(
                    samples,
                    stt::sense_voice_language(settings::field::selected_language(settings)), true),
                "SenseVoice");
        }
        TextResult operator()(RegressionEngine::Samples& s) const {
            // Several engine families share this runner type, so the label comes from the stored
            // type.
            return engine_text(s.runner->transcribe(samples), engine_label(s.type));
        }
        TextResult operator()(const RegressionEngine::MlxAudio& m) const {
            return transcribe_with_mlx_audio(m.base_url, m.model, samples);
        }
        TextResult operator()(const RegressionEngine::AppleSpeech& a) const {
            return apple_speech_text(settings, a.progressive, samples);
        }
    };
    return std::visit(Visitor{settings, samples}, engine.value);
}

}  // namespace

std::vector<float> down_mix(std::vector<float> samples, std::uint16_t channels) {
    if (channels <= 1) {
        return samples;
    }
    // Each mean goes to the front of the buffer, behind the groups already read.
    std::size_t out = 0;
    // Two channels with {0.2, 0.4, 0.6} give {0.3, 0.6}: the first pair is averaged, and the lone
    // last value is divided by one. Each group yields one value, so `out` cannot overtake `start`
    // and no unread sample is overwritten.
    for (std::size_t start = 0; start < samples.size(); start += channels) {
        const std::size_t end = std::min(samples.size(), start + channels);
        float sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            sum += samples[i];
        }
        samples[out++] = sum / static_cast<float>(end - start);
    }
    samples.resize(out);
    return samples;
}

std::expected<std::vector<float>, std::string> read_clip_samples(const std::string& audio_path) {
    auto reader = WavReader::open_file(audio_path);
    // The reader refuses a header without channels when it opens the file.
    if (!reader && reader.error().ends_with(audio_toolkit::kZeroChannelsReason)) {
        return std::unexpected(fmt::format("WAV file has no channels: {}", audio_path));
    }
    // Reached for the other open failures, since the check above has already returned for a file
    // without channels.
    if (!reader) {
        return std::unexpected(
            fmt::format("Failed to open WAV file '{}': {}", audio_path, reader.error()));
    }
    const auto spec = reader->spec();
    auto interleaved = read_interleaved(*reader);
    if (!interleaved) {
        return std::unexpected(interleaved.error());
    }
    // Channels are averaged first because the resampler is given no channel count; interleaved
    // input would blend neighbouring channels as if they were successive moments.
    return resample_to_16k(down_mix(std::move(*interleaved), spec.channels), spec.sample_rate);
}

std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Without the check a negative count would wrap to a huge unsigned latency.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<float> real_time_factor(std::uint64_t latency_ms, float duration_secs) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // durations. A latency of 500 ms for a 2 second clip gives 0.25; values below 1 mean faster
    // than the clip plays.
    if (!(duration_secs > 0)) {
        return std::nullopt;
    }
    return static_cast<float>(latency_ms) / 1000.0f / duration_secs;
}

std::expected<std::string, std::string> transcribe_regression_samples(
    const settings::AppSettings& settings, RegressionEngine& engine, std::vector<float> samples) {
    auto text = engine_transcript(settings, engine, std::move(samples));
    if (!text) {
        return text;
    }
    return stt::finalize_transcript_text(*text, settings);
}

std::expected<RawTranscript, std::string> transcribe_entry_audio(
    const settings::AppSettings& settings, RegressionEngine& engine, const RegressionEntry& entry) {
    auto samples = read_clip_samples(entry.audio_path);
    if (!samples) {
        return std::unexpected(samples.error());
    }
    // The clock starts after the file has been decoded and resampled, so the latency covers
    // recognition and the finalising of the text but no file reading.
    const auto started = std::chrono::steady_clock::now();
    auto text = transcribe_regression_samples(settings, engine, std::move(*samples));
    const auto latency = whole_milliseconds(std::chrono::steady_clock::now() - started);
    if (!text) {
        return std::unexpected(text.error());
    }
    return RawTranscript{std::move(*text), latency, real_time_factor(latency, entry.duration_secs)};
}

}  // namespace wim_dax::cli::regression
