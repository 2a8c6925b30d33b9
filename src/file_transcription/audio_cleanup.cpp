/*
 * Denoises a file with Rnnoise at 16 kHz and writes the result as a WAV file. run_audio_cleanup()
 * settles the output path, denoises and writes, and the first error ends the job;
 * clean_audio_file() passes the same work to run_processing_job().
 */
#include "file_transcription/audio_cleanup.h"

namespace wim_dax::file_transcription {
namespace {

constexpr std::uint32_t kCleanRate = 16000;
constexpr float kUnusedStrength = 0.75F;

}  // namespace

std::expected<CleanAudioFileResult, std::string> run_audio_cleanup(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    OutputOwner owner) {
    // The path comes first, so a refused output ends the job before the slow denoising starts.
    const auto prepared = prepare_processed_output(
        input, output_path, "-cleaned", "Choose a different output path for cleaned audio.", owner);
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    const auto denoised = denoise_audio_file(
        input, kCleanRate, audio_toolkit::EnhancementModel::Rnnoise, kUnusedStrength);
    if (!denoised) {
        return std::unexpected(denoised.error());
    }
    if (auto write = write_processed_wav(*prepared, denoised->samples, kCleanRate); !write) {
        return std::unexpected(std::move(write.error()));
    }
    // The duration follows from the samples written: 32000 of them at 16000 per second last two
    // seconds.
    return CleanAudioFileResult{
        .output_path = prepared->path.string(),
        .duration_ms = processed_duration_ms(denoised->samples.size(), kCleanRate)};
}

std::expected<CleanAudioFileResult, std::string> clean_audio_file(
    tasks::TaskRuntime* runtime, file_access::FileSource input,
    std::optional<std::string> output_path, OutputOwner owner) {
    // The captures own the input and the path, so the job refers to none of this function's
    // parameters.
    return run_processing_job(
        runtime, [input = std::move(input), output_path = std::move(output_path), owner] {
            return run_audio_cleanup(input, output_path, owner);
        });
}

}  // namespace wim_dax::file_transcription
