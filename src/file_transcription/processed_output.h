#pragma once

// What the enhancement and clean-up jobs share about their files: the input loaded as mono
// samples, the default name of the WAV written beside it, the guard against writing over it,
// the output folder and the reported duration.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio_toolkit/enhancement_model.h"
#include "audio_toolkit/wav_samples.h"
#include "platform/file_access/file_source.h"
#include "platform/tasks/blocking_call.h"

namespace wim_dax::file_transcription {

// A default output name held by a running job: other jobs count it as taken until it is
// released (by the destructor), so two jobs on one input never pick the same file.
class ReservedOutputPath {
public:
    ReservedOutputPath() = default;
    explicit ReservedOutputPath(std::filesystem::path path);
    ~ReservedOutputPath();
    ReservedOutputPath(ReservedOutputPath&& other) noexcept;
    ReservedOutputPath& operator=(ReservedOutputPath&& other) noexcept;
    ReservedOutputPath(const ReservedOutputPath&) = delete;
    ReservedOutputPath& operator=(const ReservedOutputPath&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void release();

    std::filesystem::path path_;
    bool held_ = false;
};

// "{stem}{suffix}.wav" beside the input, then "{stem}{suffix}-{n}.wav" for n = 2 ... 1000,
// the first at which nothing exists and no running job holds; after those a random UUID.
ReservedOutputPath default_processed_output_path(const std::filesystem::path& input,
                                                 std::string_view suffix);

// Whether writing `output` would replace `input`: the two compared as written (repeated
// separators and inner "." parts ignored), then through the file system (".." and links
// resolved, an existing output by device and inode).
bool is_same_file_as_input(const std::filesystem::path& input, const std::filesystem::path& output);

// Whose output a job writes. A caller's is judged again on the descriptor that is written, so
// only a new file or a WAV file is ever replaced there; the pages' is written as it stands.
enum class OutputOwner { Page, Caller };

// Where a job writes, checked in the jobs' order: the input must be a regular file ("Audio
// file not found: {}"), the output (given, else the default name with `suffix`) must not be
// the input (`same_file_error`), and its folder is created ("Failed to create output folder
// '{}': {}").
struct ProcessedOutput {
    std::filesystem::path path;
    ReservedOutputPath reservation;  // holds a default name until the job ends
    OutputOwner owner = OutputOwner::Page;
    mode_t widest = 0600;  // the input's permission bits: the output is no more open
};
std::expected<ProcessedOutput, std::string> prepare_processed_output(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    std::string_view suffix, std::string_view same_file_error,
    OutputOwner owner = OutputOwner::Page);

// The job's WAV written at its output as the owner allows.
std::expected<void, std::string> write_processed_wav(const ProcessedOutput& output,
                                                     std::span<const float> samples,
                                                     std::uint32_t rate);

// A ".wav" file (any case) at its own rate; anything else decoded by ffmpeg at `rate`.
std::expected<audio_toolkit::WavSamples, std::string> load_audio_file_samples(
    const file_access::FileSource& input, std::uint32_t rate);

inline constexpr std::string_view kNoUsableSamples = "Audio file did not contain usable samples.";

// As load_audio_file_samples; no samples is kNoUsableSamples.
std::expected<audio_toolkit::WavSamples, std::string> load_usable_samples(
    const file_access::FileSource& input, std::uint32_t rate);

// The in-process engines: the file loaded and denoised to `rate` (`strength` for spectral
// gating only); "Noise reduction produced no audio." when nothing comes out.
std::expected<audio_toolkit::WavSamples, std::string> denoise_audio_file(
    const file_access::FileSource& input, std::uint32_t rate, audio_toolkit::EnhancementModel model,
    float strength);

// A job run on the runtime's blocking pool while the caller waits; "Task join error: {}"
// when it throws or cannot run.
template <typename Job>
auto run_processing_job(tasks::TaskRuntime* runtime, Job job) -> decltype(job()) {
    auto outcome = tasks::run_blocking(runtime, std::move(job));
    if (!outcome) {
        return std::unexpected("Task join error: " + outcome.error());
    }
    return std::move(*outcome);
}

// round(count / rate * 1000), halves away from zero.
std::uint64_t processed_duration_ms(std::size_t count, std::uint32_t rate);

}  // namespace wim_dax::file_transcription
