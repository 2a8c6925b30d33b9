#include "file_transcription/audio_cleanup.h"

#include "audio_toolkit/wav_writer.h"
#include "file_transcription/processed_output.h"

namespace wim_dax::file_transcription {
namespace {

constexpr std::uint32_t kCleanRate = 16000;
constexpr float kUnusedStrength = 0.75F;

}  // namespace

std::expected<CleanAudioFileResult, std::string> run_audio_cleanup(
    const std::string& path, const std::optional<std::string>& output_path) {
    const auto prepared = prepare_processed_output(
        path, output_path, "-cleaned", "Choose a different output path for cleaned audio.");
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    const auto denoised = denoise_audio_file(
        path, kCleanRate, audio_toolkit::EnhancementModel::Rnnoise, kUnusedStrength);
    if (!denoised) {
        return std::unexpected(denoised.error());
    }
    if (auto write = audio_toolkit::write_wav_file(prepared->path, denoised->samples, kCleanRate);
        !write) {
        return std::unexpected(std::move(write.error()));
    }
    return CleanAudioFileResult{
        .output_path = prepared->path.string(),
        .duration_ms = processed_duration_ms(denoised->samples.size(), kCleanRate)};
}

std::expected<CleanAudioFileResult, std::string> clean_audio_file(
    tasks::TaskRuntime* runtime, std::string path, std::optional<std::string> output_path) {
    return run_processing_job(runtime,
                              [path = std::move(path), output_path = std::move(output_path)] {
                                  return run_audio_cleanup(path, output_path);
                              });
}

}  // namespace wim_dax::file_transcription
