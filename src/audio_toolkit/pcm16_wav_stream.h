#pragma once

// A 16-bit mono PCM WAV file written as it grows: samples are appended through a buffer and
// finalising writes the two sizes of the header, so audio of any length costs constant memory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/posix/unique_fd.h"

namespace wim_dax::audio_toolkit {

enum class WavCreate {
    Truncate,  // an existing file is emptied (mode 0644 for a new one)
    // The file must not exist; it is made readable by this user alone (0600), and a create
    // that fails after making it removes it again.
    Exclusive,
};

class Pcm16WavStream {
public:
    // Errors are the system's description of the failure.
    static std::expected<Pcm16WavStream, std::string> create(const std::filesystem::path& path,
                                                             std::uint32_t sample_rate,
                                                             WavCreate mode);

    Pcm16WavStream(Pcm16WavStream&&) noexcept = default;
    Pcm16WavStream& operator=(Pcm16WavStream&&) noexcept = default;
    ~Pcm16WavStream() = default;

    std::expected<void, std::string> append(std::span<const std::int16_t> samples);
    std::expected<void, std::string> append_silence(std::uint64_t count);
    // Writes the buffered samples to the file; its header still counts none until finalize.
    std::expected<void, std::string> flush();
    // Flushes the buffer and rewrites the header sizes; the file stays open for nothing else.
    std::expected<void, std::string> finalize();

    std::uint64_t samples_written() const { return samples_; }

private:
    Pcm16WavStream(posix::UniqueFd fd, std::uint32_t sample_rate)
        : fd_(std::move(fd)), sample_rate_(sample_rate) {}

    // Counts `count` more samples, refusing what would pass the format's 4 GiB.
    std::expected<void, std::string> reserve(std::uint64_t count);

    posix::UniqueFd fd_;
    std::uint32_t sample_rate_ = 0;
    std::uint64_t samples_ = 0;
    std::string buffer_;
};

// Finishes a stream that was never finalised (its writer died): the header must be a mono
// 16-bit PCM one, whatever its sizes say; a half-written last sample is cut off, the sizes are
// written for what the file holds and the file is flushed to the device. Answers the sample
// rate and the number of samples. The audio is never read.
struct TornWavRepair {
    std::uint32_t sample_rate = 0;
    std::uint64_t samples = 0;
};
std::expected<TornWavRepair, std::string> repair_torn_pcm16_wav(const std::filesystem::path& path);

}  // namespace wim_dax::audio_toolkit
