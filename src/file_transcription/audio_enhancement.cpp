/*
 * Enhances the sound of a file with one of four engines and writes the result as a WAV file.
 * run_audio_enhancement() settles the options and the output path, then hands over to one branch:
 * Demucs and DeepFilterNet pass audio through temporary files, while Rnnoise and Spectral go
 * through denoise_audio_file(). The branches meet again in written(), which stores the samples and
 * fills in the result. The temporary files hold the user's audio, so each branch that makes them
 * also removes them on its error returns.
 */
#include "file_transcription/audio_enhancement.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/wav_writer.h"
#include "bindings/json/json_reader.h"
#include "file_transcription/demucs_separation.h"
#include "file_transcription/processed_output.h"
#include "platform/posix/private_temp.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "speech_analysis/denoise_runtime.h"

namespace wim_dax::bindings {

// Ties the JSON keys to the struct's members for read_json(); outputSampleRate, for instance,
// fills output_sample_rate. A new option needs a line here to be read from JSON.
template <>
struct RecordTraits<file_transcription::EnhanceAudioOptions> {
    static constexpr std::string_view name = "EnhanceAudioOptions";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"model", Presence::RequiredInArray}, r.model);
        f(FieldInfo{"outputSampleRate", Presence::RequiredInArray}, r.output_sample_rate);
        f(FieldInfo{"strength", Presence::RequiredInArray}, r.strength);
    }
};

}  // namespace wim_dax::bindings

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using Outcome = std::expected<EnhanceAudioFileResult, std::string>;

// Used when no rate or an unacceptable one is requested, and also as the rate at which the
// DeepFilterNet branch loads its input.
constexpr std::uint32_t kDefaultRate = 48000;
constexpr float kDefaultStrength = 0.75F;

// Trims and lowers ASCII letters only, whatever the locale, so " HTDemucs " becomes "htdemucs" and
// bytes of other characters stay as they are.
std::string lowered(std::string_view text) {
    std::string out(text::trim_ascii(text));
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// The random part of the name keeps jobs that run at the same time from using each other's files.
fs::path temporary_file(std::string_view prefix) {
    return posix::private_temp_dir() / fmt::format("wim-dax-{}-{}.wav", prefix, random::uuid_v4());
}

// With an error code the removal does not throw on a file system error, so a file that is missing
// or cannot be deleted does not replace the job's own result.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The rate and the duration come from the audio at hand and not from the options, so they stay
// true when an engine returns another rate than the one requested.
Outcome written(const ProcessedOutput& output, const audio_toolkit::WavSamples& audio,
                EnhanceEngine engine) {
    if (auto write = write_processed_wav(output, audio.samples, audio.sample_rate); !write) {
        return std::unexpected(std::move(write.error()));
    }
    return EnhanceAudioFileResult{
        .output_path = output.path.string(),
        .sample_rate = audio.sample_rate,
        .duration_ms = processed_duration_ms(audio.samples.size(), audio.sample_rate),
        .model = std::string(enhance_engine_id(engine))};
}

// Demucs writes the vocals to a temporary file, which is read back and then stored at the prepared
// output. The branch takes no rate or strength, so the output keeps the rate of the file Demucs
// wrote.
Outcome demucs_branch(const file_access::FileSource& input, const ProcessedOutput& output) {
    const fs::path stem_file = temporary_file("demucs-out");
    if (auto separated = separate_vocals_with_demucs(input, stem_file); !separated) {
        // A failed separation may have left part of a file, so it is removed here too.
        remove_quietly(stem_file);
        return std::unexpected(std::move(separated.error()));
    }
    auto stem = audio_toolkit::read_wav_file_samples(stem_file);
    // Removed once read and before the result is checked, so the two error returns below need no
    // removal of their own.
    remove_quietly(stem_file);
    if (!stem) {
        return std::unexpected(std::move(stem.error()));
    }
    // An empty result counts as a failure, and nothing is written to the output.
    if (stem->samples.empty()) {
        return std::unexpected(std::string("Demucs produced no audio."));
    }
    return written(output, *stem, EnhanceEngine::Demucs);
}

// Goes by way of two temporary files: the input decoded to samples for the sidecar to read, and
// the file it writes. Each step that can fail first removes the files made so far and then returns
// its error.
Outcome deepfilternet_branch(const file_access::FileSource& input, const ProcessedOutput& output) {
    const auto loaded = load_usable_samples(input, kDefaultRate);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    const fs::path sidecar_in = temporary_file("df-in");
    const fs::path sidecar_out = temporary_file("df-out");
    if (auto write = audio_toolkit::write_new_private_wav_file(sidecar_in, loaded->samples,
                                                               loaded->sample_rate);
        !write) {
        // A write that failed midway can leave a partial file behind.
        remove_quietly(sidecar_in);
        return std::unexpected(std::move(write.error()));
    }
    // Made here, so that what the sidecar writes into it is as private as its input.
    if (auto created = audio_toolkit::create_private_file(sidecar_out); !created) {
        remove_quietly(sidecar_in);
        return std::unexpected(std::move(created.error()));
    }
    const auto ran = speech_analysis::run_deepfilternet_sidecar(sidecar_in, sidecar_out);
    // The input is needed only while the sidecar runs, so it goes before the outcome is looked at,
    // on success and failure alike.
    remove_quietly(sidecar_in);
    if (!ran) {
        remove_quietly(sidecar_out);
        return std::unexpected(ran.error());
    }
    auto enhanced = audio_toolkit::read_wav_file_samples(sidecar_out);
    // The samples are in memory by now, or the read has failed; in both cases the file has no
    // further use.
    remove_quietly(sidecar_out);
    if (!enhanced) {
        return std::unexpected(std::move(enhanced.error()));
    }
    if (enhanced->samples.empty()) {
        return std::unexpected(std::string("DeepFilterNet produced no audio."));
    }
    return written(output, *enhanced, EnhanceEngine::DeepFilterNet);
}

// Expects Rnnoise or Spectral, the two engines its caller leaves to it; an engine other than
// Spectral would be run as Rnnoise. This is the one branch that uses the requested rate and
// strength.
Outcome in_process_branch(const file_access::FileSource& input, const ProcessedOutput& output,
                          EnhanceEngine engine, std::uint32_t rate, float strength) {
    const auto denoised = denoise_audio_file(input, rate,
                                             engine == EnhanceEngine::Spectral
                                                 ? audio_toolkit::EnhancementModel::Spectral
                                                 : audio_toolkit::EnhancementModel::Rnnoise,
                                             strength);
    if (!denoised) {
        return std::unexpected(denoised.error());
    }
    return written(output, *denoised, engine);
}

}  // namespace

// Demucs and DeepFilterNet are matched by their names here, and the remaining names go to the
// toolkit's parser. Whatever the parser does not take for Spectral becomes Rnnoise, so a missing
// or unknown model still gives an engine and not an error. For example, "DF" is lowered to "df"
// and selects DeepFilterNet.
EnhanceEngine choose_enhance_engine(const std::optional<std::string>& model) {
    const std::string name = lowered(model.value_or(""));
    if (name == "demucs" || name == "htdemucs") {
        return EnhanceEngine::Demucs;
    }
    constexpr std::array<std::string_view, 4> kDeepFilterNet{"deepfilternet", "deepfilter",
                                                             "deep-filter", "df"};
    if (std::ranges::find(kDeepFilterNet, name) != kDeepFilterNet.end()) {
        return EnhanceEngine::DeepFilterNet;
    }
    return audio_toolkit::parse_audio_enhancement_model(name) ==
                   audio_toolkit::EnhancementModel::Spectral
               ? EnhanceEngine::Spectral
               : EnhanceEngine::Rnnoise;
}

// The id goes into the result as its model, so a caller can see which engine ran when the
// requested name was unknown. Rnnoise leaves the switch and takes the final return.
std::string_view enhance_engine_id(EnhanceEngine engine) {
    switch (engine) {
        case EnhanceEngine::Spectral:
            return "spectral";
        case EnhanceEngine::DeepFilterNet:
            return "deepfilternet";
        case EnhanceEngine::Demucs:
            return "demucs";
        case EnhanceEngine::Rnnoise:
            break;
    }
    return "rnnoise";
}

json::ReadResult<EnhanceAudioOptions> read_enhance_audio_options(json::JsonSource& source) {
    return bindings::read_json<EnhanceAudioOptions>(source);
}

// Runs the whole job on the caller's thread. Missing options, or single missing fields, take the
// defaults, and odd values are adjusted instead of refused.
std::expected<EnhanceAudioFileResult, std::string> run_audio_enhancement(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    const std::optional<EnhanceAudioOptions>& options, OutputOwner owner) {
    const EnhanceAudioOptions chosen = options.value_or(EnhanceAudioOptions{});
    const EnhanceEngine engine = choose_enhance_engine(chosen.model);
    // A strength outside the range moves to the nearer end: 1.4 becomes 1.0 and -0.2 becomes 0.0.
    const float strength = std::clamp(chosen.strength.value_or(kDefaultStrength), 0.0F, 1.0F);
    const std::uint32_t requested = chosen.output_sample_rate.value_or(kDefaultRate);
    // Unlike the strength, a rate outside the range is replaced and not moved to the nearer end:
    // 4000 gives 48000, not 8000, while 8000 and 192000 themselves are kept.
    const std::uint32_t rate = requested >= 8000 && requested <= 192000 ? requested : kDefaultRate;
    const auto prepared =
        prepare_processed_output(input, output_path, "-enhanced",
                                 "Choose a different output path for the enhanced audio.", owner);
    // A refused output path ends the job before an engine has started or a temporary file exists.
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    switch (engine) {
        case EnhanceEngine::Demucs:
            return demucs_branch(input, *prepared);
        case EnhanceEngine::DeepFilterNet:
            return deepfilternet_branch(input, *prepared);
        case EnhanceEngine::Rnnoise:
        case EnhanceEngine::Spectral:
            break;
    }
    return in_process_branch(input, *prepared, engine, rate, strength);
}

std::expected<EnhanceAudioFileResult, std::string> enhance_audio_file(
    tasks::TaskRuntime* runtime, file_access::FileSource input,
    std::optional<std::string> output_path, std::optional<EnhanceAudioOptions> options,
    OutputOwner owner) {
    // The job takes over the input, path and options by move, so it refers to none of this
    // function's parameters wherever it runs.
    return run_processing_job(
        runtime, [input = std::move(input), output_path = std::move(output_path),
                  options = std::move(options),
                  owner] { return run_audio_enhancement(input, output_path, options, owner); });
}

}  // namespace wim_dax::file_transcription
