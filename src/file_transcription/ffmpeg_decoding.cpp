#include "file_transcription/ffmpeg_decoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include <fmt/core.h>

#include "audio_toolkit/wav_samples.h"
#include "platform/process/program_run.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {

using process::ProgramRun;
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

// What the file's header says of its length; zeros for what it does not say.
struct DeclaredAudio {
    double seconds = 0;
    std::uint32_t rate = 0;  // of the first audio stream
};

double declared_seconds(std::string_view report) {
    const auto at = report.find("Duration: ");
    if (at == std::string_view::npos) {
        return 0;
    }
    const std::string field(report.substr(at + 10, 24));
    unsigned hours = 0;
    unsigned minutes = 0;
    double seconds = 0;
    if (std::sscanf(field.c_str(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) {
        return 0;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::uint32_t declared_rate(std::string_view report) {
    const auto stream = report.find("Audio: ");
    if (stream == std::string_view::npos) {
        return 0;
    }
    const auto line = report.substr(stream, report.find('\n', stream) - stream);
    const auto hz = line.find(" Hz");
    if (hz == std::string_view::npos) {
        return 0;
    }
    auto digits = hz;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) {
        --digits;
    }
    std::uint32_t rate = 0;
    std::from_chars(line.data() + digits, line.data() + hz, rate);
    return rate;
}

// ffmpeg's report of the input, read before any decoding so that a file declaring more than
// the frame limit is refused without a sample held. Standard output is not expected.
std::expected<DeclaredAudio, std::string> probe(const std::string& program,
                                                const std::vector<std::string>& input,
                                                std::span<const int> inherited) {
    std::vector<std::string> argv{program, "-nostdin", "-hide_banner"};
    argv.insert(argv.end(), input.begin(), input.end());
    auto run = process::run_streaming(
        argv, [](std::string_view) { return false; }, inherited);
    if (!run) {
        return std::unexpected(run.error());
    }
    return DeclaredAudio{.seconds = declared_seconds(run->standard_error),
                         .rate = declared_rate(run->standard_error)};
}

// ffmpeg's f32le output gathered into samples as it arrives. The frame limit counts frames of
// the source, so a source above the output rate stops sooner; samples held never pass it.
class SampleCollector {
public:
    SampleCollector(std::string label, const DeclaredAudio& declared, std::uint32_t rate)
        : label_(std::move(label)),
          held_limit_(audio_toolkit::kMaxWavFrames * rate / std::max(declared.rate, rate)) {
        // Room for the length the file declares, or else for the most it may hold: pages not
        // written to are never taken, and the samples are never copied to grow.
        const double expected = (declared.seconds + 1.0) * rate;
        samples_.reserve(declared.seconds > 0 ? static_cast<std::size_t>(std::min(
                                                    expected, static_cast<double>(held_limit_)))
                                              : held_limit_);
    }

    // False once the samples break a limit: `refusal` then says which.
    bool add(std::string_view bytes) {
        bytes_ += bytes.size();
        if (carried_ > 0) {
            const std::size_t take = std::min(4 - carried_, bytes.size());
            std::memcpy(partial_.data() + carried_, bytes.data(), take);
            carried_ += take;
            bytes.remove_prefix(take);
            if (carried_ < 4) {
                return true;
            }
            carried_ = 0;
            if (!append(std::string_view(partial_.data(), 4))) {
                return false;
            }
        }
        const std::size_t whole = bytes.size() / 4 * 4;
        carried_ = bytes.size() - whole;
        std::memcpy(partial_.data(), bytes.data() + whole, carried_);
        return append(bytes.substr(0, whole));
    }

    const std::string& refusal() const { return refusal_; }
    std::uint64_t byte_count() const { return bytes_; }
    bool whole_samples() const { return carried_ == 0; }
    std::vector<float> take() { return std::move(samples_); }

private:
    bool append(std::string_view whole) {
        static_assert(std::endian::native == std::endian::little);
        const std::size_t count = whole.size() / 4;
        if (samples_.size() + count > held_limit_) {
            refusal_ = audio_toolkit::frame_limit_refusal(label_);
            return false;
        }
        if (samples_.size() + count > samples_.capacity()) {
            samples_.reserve(held_limit_);  // the file declared less than it holds
        }
        const std::size_t at = samples_.size();
        samples_.resize(at + count);
        std::memcpy(samples_.data() + at, whole.data(), whole.size());
        const auto added = std::span(samples_).subspan(at);
        if (!std::ranges::all_of(added, [](float value) { return std::isfinite(value); })) {
            refusal_ = audio_toolkit::non_finite_sample_refusal(label_);
            return false;
        }
        return true;
    }

    std::string label_;
    std::uint64_t held_limit_;
    std::vector<float> samples_;
    std::array<char, 4> partial_{};
    std::size_t carried_ = 0;
    std::uint64_t bytes_ = 0;
    std::string refusal_;
};

std::string could_not_run(const std::string& program, const std::string& error) {
    return fmt::format(
        "Could not run ffmpeg ({}): {}. Install ffmpeg on your PATH or bundle the sidecar.",
        program, error);
}

std::expected<std::vector<float>, std::string> finished(const ProgramRun& run,
                                                        SampleCollector& collector) {
    if (run.stopped) {
        return std::unexpected(collector.refusal());
    }
    if (run.exit_code != 0) {
        const std::string status =
            run.exit_code ? fmt::format("Some({})", *run.exit_code) : std::string("None");
        return std::unexpected(fmt::format("ffmpeg exited with status {}: {}", status,
                                           text::trim_ascii(text::utf8_lossy(run.standard_error))));
    }
    if (collector.byte_count() == 0) {
        return std::unexpected(std::string("ffmpeg produced no audio data"));
    }
    if (!collector.whole_samples()) {
        return std::unexpected(fmt::format(
            "ffmpeg output byte length {} is not a multiple of 4 (f32le)", collector.byte_count()));
    }
    return collector.take();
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

std::string ffmpeg_audio_label(const file_access::FileSource& input) {
    return fmt::format("Audio file '{}'", input.path());
}

std::expected<std::vector<float>, std::string> decode_audio_with_ffmpeg(
    const std::string& program, const file_access::FileSource& input, std::uint32_t rate) {
    // Only a file on disk is decoded: ffmpeg never opens a device, a pipe or a network source.
    std::error_code error;
    if (!fs::is_regular_file(input.read_path(), error)) {
        return std::unexpected(fmt::format("Audio file not found: {}", input.path()));
    }
    const int opened[] = {input.fd()};
    const auto inherited = std::span(opened).first(input.fd() < 0 ? 0 : 1);
    const std::vector<std::string> source{"-protocol_whitelist", "file", "-i", file_url(input)};
    const auto declared = probe(program, source, inherited);
    if (!declared) {
        return std::unexpected(could_not_run(program, declared.error()));
    }
    const std::string label = ffmpeg_audio_label(input);
    if (declared->rate > 0) {
        const auto frames = std::llround(declared->seconds * declared->rate);
        if (auto refusal =
                audio_toolkit::declared_frames_refusal(static_cast<std::uint64_t>(frames), label)) {
            return std::unexpected(std::move(*refusal));
        }
    }
    std::vector<std::string> argv{program, "-nostdin", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-f", "f32le", "-acodec", "pcm_f32le", "-ac", "1", "-ar",
                             std::to_string(rate), "-"});
    SampleCollector collector(label, *declared, rate);
    auto run = process::run_streaming(
        argv, [&](std::string_view bytes) { return collector.add(bytes); }, inherited);
    if (!run) {
        return std::unexpected(could_not_run(program, run.error()));
    }
    return finished(*run, collector);
}

}  // namespace wim_dax::file_transcription
