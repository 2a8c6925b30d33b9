/*
 * Carries an enhancement job's files from input to finished WAV. prepare_processed_output settles
 * the destination and reserves a default name where none is given, the loaders turn the input into
 * samples, and write_processed_wav stores the result. Reserved names sit in one mutex-guarded set
 * shared by the whole process, and the reservation travels inside ProcessedOutput, so that object
 * has to outlive the write. Failures come back as message strings.
 */
#include "file_transcription/processed_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "audio_toolkit/offline_denoise.h"
#include "audio_toolkit/wav_writer.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "platform/file_access/caller_files.h"
#include "platform/posix/file_replace.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

struct HeldNames {
    std::mutex mutex;
    std::set<std::string> names;
};

HeldNames& held_names() {
    static HeldNames held;
    return held;
}

bool exists_following_links(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The last component up to its last "."; a name whose only "." leads is kept whole.
std::string stem_of(const fs::path& input) {
    const std::string name = input.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    // "talk.v2.mp3" gives "talk.v2", and ".wav" stays ".wav".
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> written_components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        const std::string text = part.string();
        // A trailing separator shows up as an empty part. A leading "." is kept, so "./a" and "a"
        // differ here and are left to the file system checks in is_same_file_as_input.
        if (text.empty() || (text == "." && !parts.empty())) {
            continue;
        }
        parts.push_back(text);
    }
    return parts;
}

// The output as the file system would place it: its folder resolved, its name kept.
std::optional<fs::path> placed_output(const fs::path& output) {
    std::error_code error;
    const fs::path name = output.filename();
    // canonical() fails on a path that does not exist, which a new output does not yet, so
    // normally just the folder is resolved. A path ending in a separator, "." or ".." names a
    // folder and is resolved whole.
    if (name.empty() || name == "." || name == "..") {
        auto whole = fs::canonical(output, error);
        return error ? std::nullopt : std::optional<fs::path>(whole);
    }
    const fs::path parent = output.has_parent_path() ? output.parent_path() : fs::path(".");
    auto folder = fs::canonical(parent, error);
    return error ? std::nullopt : std::optional<fs::path>(folder / name);
}

}  // namespace

// Does not add the name to the shared set: whoever calls this has already inserted it, and the
// destructor takes it out again.
ReservedOutputPath::ReservedOutputPath(fs::path path) : path_(std::move(path)), held_(true) {}

ReservedOutputPath::~ReservedOutputPath() {
    release();
}

ReservedOutputPath::ReservedOutputPath(ReservedOutputPath&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

ReservedOutputPath& ReservedOutputPath::operator=(ReservedOutputPath&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        // Ownership of the name moves with the flag, so the emptied source releases nothing and
        // the name is erased once.
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void ReservedOutputPath::release() {
    if (!held_) {
        return;
    }
    held_ = false;
    auto& held = held_names();
    const std::lock_guard lock(held.mutex);
    held.names.erase(path_.string());
}

ReservedOutputPath default_processed_output_path(const fs::path& input, std::string_view suffix) {
    // A bare "talk.mp3" has an empty parent, which leaves the candidates relative to the current
    // folder.
    const fs::path folder =
        input.has_parent_path() || input.has_filename() ? input.parent_path() : fs::path(".");
    std::string stem = stem_of(input);
    // Gives a nameless input, or one whose name is blank or not valid UTF-8, a printable output
    // name.
    if (!text::is_valid_utf8(stem) || text::trim_ascii(stem).empty()) {
        stem = "audio";
    }
    auto& held = held_names();
    // Held from the first check to the insertion; otherwise two jobs could both find the same name
    // free. Constructing the reservation inside `take` does not lock, so it cannot block on this
    // mutex.
    const std::lock_guard lock(held.mutex);
    const auto take = [&](const fs::path& candidate) {
        held.names.insert(candidate.string());
        return ReservedOutputPath(candidate);
    };
    // With input "a/talk.mp3" and suffix "_x", the tries are "a/talk_x.wav", "a/talk_x-2.wav" and
    // so on up to "a/talk_x-1000.wav".
    for (int n = 1; n <= 1000; ++n) {
        const fs::path candidate = folder / (n == 1 ? fmt::format("{}{}.wav", stem, suffix)
                                                    : fmt::format("{}{}-{}.wav", stem, suffix, n));
        if (!held.names.contains(candidate.string()) && !exists_following_links(candidate)) {
            return take(candidate);
        }
    }
    return take(folder / fmt::format("{}{}-{}.wav", stem, suffix, random::uuid_v4()));
}

bool is_same_file_as_input(const fs::path& input, const fs::path& output) {
    if (written_components(input) == written_components(output)) {
        return true;
    }
    // Compared as written only, an output reaching the input through ".." or a link would
    // replace the recording with its processed copy.
    std::error_code error;
    const auto canonical_input = fs::canonical(input, error);
    // For input "/a/talk.wav" and output "/a/b/../talk.wav", with "/a/b" a plain folder, the
    // output's parent resolves to "/a" and the two match. An output whose folder cannot be
    // resolved compares unequal and goes on to the next check.
    if (!error && placed_output(output) == canonical_input) {
        return true;
    }
    // Device and inode also catch a hard link to the input, and an output that is itself a link to
    // it, since placed_output leaves the last component unresolved.
    struct stat input_info {};
    struct stat output_info {};
    return ::stat(input.c_str(), &input_info) == 0 && ::stat(output.c_str(), &output_info) == 0 &&
           input_info.st_dev == output_info.st_dev && input_info.st_ino == output_info.st_ino;
}

std::expected<ProcessedOutput, std::string> prepare_processed_output(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    std::string_view suffix, std::string_view same_file_error, OutputOwner owner) {
    std::error_code error;
    if (!fs::is_regular_file(input.read_path(), error)) {
        return std::unexpected(fmt::format("Audio file not found: {}", input.path()));
    }
    ProcessedOutput output{.owner = owner,
                           .widest = posix::permission_bits_of(input.read_path(), 0600)};
    if (output_path) {
        output.path = *output_path;
    } else {
        output.reservation = default_processed_output_path(input.path(), suffix);
        // A copy, so the path stays usable on its own while the reservation keeps the name held.
        output.path = output.reservation.path();
    }
    // Comes before the folder is created, so a refused job leaves no new directories behind. The
    // early return destroys `output`, which also gives up any reserved name.
    if (is_same_file_as_input(input.path(), output.path)) {
        return std::unexpected(std::string(same_file_error));
    }
    const fs::path folder = output.path.parent_path();
    // An output given as a bare file name has no folder to create.
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to create output folder '{}': {}",
                                               folder.string(), error.message()));
        }
    }
    return output;
}

std::expected<void, std::string> write_processed_wav(const ProcessedOutput& output,
                                                     std::span<const float> samples,
                                                     std::uint32_t rate) {
    if (output.owner == OutputOwner::Page) {
        return audio_toolkit::write_wav_file(output.path, samples, rate, output.widest);
    }
    auto opened =
        file_access::open_checked_output(output.path.string(), file_access::kWavOutputFile);
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return audio_toolkit::write_wav_into(std::move(*opened), output.path, samples, rate);
}

std::expected<audio_toolkit::WavSamples, std::string> load_audio_file_samples(
    const file_access::FileSource& input, std::uint32_t rate) {
    std::string lowered = input.path();
    // Changes ASCII letters only, whatever the locale. The lowered copy serves the extension test;
    // the reader gets the path as it was given.
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (lowered.ends_with(".wav")) {
        // `rate` is not applied on this branch, so callers must take the rate from the returned
        // sample_rate.
        return audio_toolkit::read_wav_file_samples(input);
    }
    auto decoded = decode_audio_with_ffmpeg(resolve_ffmpeg_binary(), input, rate);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return audio_toolkit::WavSamples{.samples = std::move(*decoded), .sample_rate = rate};
}

std::expected<audio_toolkit::WavSamples, std::string> load_usable_samples(
    const file_access::FileSource& input, std::uint32_t rate) {
    auto loaded = load_audio_file_samples(input, rate);
    // A load error passes through unchanged; just a successful load with zero samples is turned
    // into an error.
    if (loaded && loaded->samples.empty()) {
        return std::unexpected(std::string(kNoUsableSamples));
    }
    return loaded;
}

std::expected<audio_toolkit::WavSamples, std::string> denoise_audio_file(
    const file_access::FileSource& input, std::uint32_t rate, audio_toolkit::EnhancementModel model,
    float strength) {
    const auto loaded = load_usable_samples(input, rate);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    // The loaded rate goes in beside the target one because a WAV arrives at its own rate. The
    // result is labelled with `rate`, the rate asked for here.
    auto denoised = audio_toolkit::resample_and_denoise_buffer(loaded->samples, loaded->sample_rate,
                                                               rate, model, strength);
    if (!denoised) {
        return std::unexpected(std::move(denoised.error()));
    }
    if (denoised->empty()) {
        return std::unexpected(std::string("Noise reduction produced no audio."));
    }
    return audio_toolkit::WavSamples{.samples = std::move(*denoised), .sample_rate = rate};
}

// 24000 samples at 16000 Hz give 1500 ms, and a single sample gives 0.0625, rounded to 0. The rate
// must not be zero, as the quotient would then have no integer value.
std::uint64_t processed_duration_ms(std::size_t count, std::uint32_t rate) {
    return static_cast<std::uint64_t>(
        std::round(static_cast<double>(count) / static_cast<double>(rate) * 1000.0));
}

}  // namespace wim_dax::file_transcription
