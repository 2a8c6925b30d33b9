#include "file_transcription/ffmpeg_decoding.h"

#include <bit>
#include <cstring>
#include <span>

#include <fmt/core.h>

#include "platform/process/program_run.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {

using process::ProgramRun;
using process::run_to_end;
namespace {

namespace fs = std::filesystem;

constexpr const char* kBundledNames[] = {"wim-dax-ffmpeg-x86_64-unknown-linux-gnu",
                                         "wim-dax-ffmpeg"};

// "file:" keeps ffmpeg from taking a name like "concat:a|b" or "http://..." as a protocol.
std::string file_url(const file_access::FileSource& input) {
    const fs::path reached = input.read_path();
    std::error_code ec;
    const fs::path absolute = fs::absolute(reached, ec);
    return "file:" + (ec ? reached : absolute).string();
}

std::vector<float> little_endian_floats(std::string_view bytes) {
    static_assert(std::endian::native == std::endian::little);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

}  // namespace

std::string resolve_ffmpeg_binary_in(const fs::path& dir) {
    for (const char* name : kBundledNames) {
        std::error_code ec;
        const fs::path candidate = dir / name;
        if (fs::exists(fs::symlink_status(candidate, ec)) && !ec) {
            return candidate.string();
        }
    }
    return "ffmpeg";
}

std::string resolve_ffmpeg_binary() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !executable.has_parent_path()) {
        return "ffmpeg";
    }
    return resolve_ffmpeg_binary_in(executable.parent_path());
}

std::expected<std::vector<float>, std::string> decode_audio_with_ffmpeg(
    const std::string& program, const file_access::FileSource& input, std::uint32_t rate) {
    // Only a file on disk is decoded: ffmpeg never opens a device, a pipe or a network source.
    std::error_code error;
    if (!fs::is_regular_file(input.read_path(), error)) {
        return std::unexpected(fmt::format("Audio file not found: {}", input.path()));
    }
    const int opened[] = {input.fd()};
    auto run = run_to_end({program, "-nostdin", "-hide_banner", "-loglevel", "error",
                           "-protocol_whitelist", "file", "-i", file_url(input), "-f", "f32le",
                           "-acodec", "pcm_f32le", "-ac", "1", "-ar", std::to_string(rate), "-"},
                          {}, nullptr, std::span(opened).first(input.fd() < 0 ? 0 : 1));
    if (!run) {
        return std::unexpected(fmt::format(
            "Could not run ffmpeg ({}): {}. Install ffmpeg on your PATH or bundle the sidecar.",
            program, run.error()));
    }
    if (run->exit_code != 0) {
        const std::string status =
            run->exit_code ? fmt::format("Some({})", *run->exit_code) : std::string("None");
        return std::unexpected(
            fmt::format("ffmpeg exited with status {}: {}", status,
                        text::trim_ascii(text::utf8_lossy(run->standard_error))));
    }
    if (run->standard_output.empty()) {
        return std::unexpected(std::string("ffmpeg produced no audio data"));
    }
    if (run->standard_output.size() % 4 != 0) {
        return std::unexpected(
            fmt::format("ffmpeg output byte length {} is not a multiple of 4 (f32le)",
                        run->standard_output.size()));
    }
    return little_endian_floats(run->standard_output);
}

}  // namespace wim_dax::file_transcription
