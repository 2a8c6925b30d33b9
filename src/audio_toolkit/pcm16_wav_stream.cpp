/*
 * A WAV file starts with a header whose sizes count no audio, grows through a memory buffer and
 * gets its real sizes when it is finalised. Both append methods first count their samples through
 * reserve, then buffer them, and flush writes the buffer out once it is large enough. The sample
 * count therefore includes audio that has not reached the file yet. For a file whose stream never
 * got to finalize, the repair function derives the sizes from the file's length instead.
 */
#include "audio_toolkit/pcm16_wav_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "audio_toolkit/wav_header.h"
#include "platform/posix/system_error.h"
#include "platform/posix/write_all.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// The header's sizes are 32-bit and the first also counts header bytes, so the data must stay that
// much below the 32-bit maximum.
constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - kWavHeaderBytes;

// Reads errno, so it must run before any other call that could change it.
std::string last_os_error() {
    return posix::os_error_text(errno);
}

constexpr std::string_view kNoHeader = "The file has no mono 16-bit PCM WAV header.";

std::uint32_t read_le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The step through unsigned char stops a byte of 0x80 or more from being sign-extended
        // over the higher bits. Bytes 80 3E 00 00 give 0x3E80, which is 16000.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// Everything but the two sizes (bytes 4-7 and 40-43) is what this stream writes.
bool is_stream_header(std::string_view found) {
    // The rate found in the file is built into the expected header, so any rate is accepted, but
    // the fields derived from it must agree with it.
    const std::string expected = pcm16_mono_wav_header(read_le32(found, 24), 0);
    return found.substr(0, 4) == std::string_view(expected).substr(0, 4) &&
           found.substr(8, 32) == std::string_view(expected).substr(8, 32);
}

}  // namespace

std::expected<Pcm16WavStream, std::string> Pcm16WavStream::create(const std::filesystem::path& path,
                                                                  std::uint32_t sample_rate,
                                                                  WavCreate mode) {
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WavCreate::Exclusive ? O_EXCL : O_TRUNC);
    posix::UniqueFd fd(::open(path.c_str(), flags, mode == WavCreate::Exclusive ? 0600 : 0644));
    if (!fd) {
        return std::unexpected(last_os_error());
    }
    if (!posix::write_all(fd.get(), pcm16_mono_wav_header(sample_rate, 0))) {
        // The text is taken before unlink, which may overwrite errno.
        const std::string error = last_os_error();
        if (mode == WavCreate::Exclusive) {
            // The file is ours alone (a full disk took it but not its header).
            ::unlink(path.c_str());
        }
        return std::unexpected(error);
    }
    Pcm16WavStream stream(std::move(fd), sample_rate);
    stream.buffer_.reserve(kBufferBytes);
    return stream;
}

std::expected<void, std::string> Pcm16WavStream::reserve(std::uint64_t count) {
    // Checked before anything is buffered, so a refused append leaves both the count and the
    // buffer as they were. At 16000 Hz the limit is reached after about 37 hours.
    if ((samples_ + count) * 2 > kMostDataBytes) {
        return std::unexpected(std::string("the WAV data would exceed its 4 GiB limit"));
    }
    samples_ += count;
    return {};
}

std::expected<void, std::string> Pcm16WavStream::append(std::span<const std::int16_t> samples) {
    static_assert(std::endian::native == std::endian::little, "samples are copied as stored");
    if (auto room = reserve(samples.size()); !room) {
        return room;
    }
    const std::size_t start = buffer_.size();
    buffer_.resize(start + samples.size() * 2);
    std::memcpy(buffer_.data() + start, samples.data(), samples.size() * 2);
    // A large chunk is buffered whole and written at once; small ones wait until 64 KiB have
    // gathered.
    return buffer_.size() >= kBufferBytes ? flush() : std::expected<void, std::string>();
}

std::expected<void, std::string> Pcm16WavStream::append_silence(std::uint64_t count) {
    if (auto room = reserve(count); !room) {
        return room;
    }
    while (count > 0) {
        // Steps of at most 32768 samples send a long silence through the buffer piece by piece,
        // without holding all of it in memory.
        const auto step = std::min<std::uint64_t>(count, kBufferBytes / 2);
        buffer_.append(static_cast<std::size_t>(step * 2), '\0');
        count -= step;
        if (buffer_.size() >= kBufferBytes) {
            if (auto flushed = flush(); !flushed) {
                return flushed;
            }
        }
    }
    return {};
}

std::expected<void, std::string> Pcm16WavStream::flush() {
    // finalize gives up the descriptor, so later flushes, and appends that fill the buffer, end
    // here.
    if (!fd_) {
        return std::unexpected(std::string("the WAV file is already finalised"));
    }
    if (!posix::write_all(fd_.get(), buffer_)) {
        return std::unexpected(last_os_error());
    }
    buffer_.clear();
    return {};
}

std::expected<void, std::string> Pcm16WavStream::finalize() {
    // The samples go out before the sizes, so a failed write never leaves a header that counts
    // them.
    if (auto flushed = flush(); !flushed) {
        return flushed;
    }
    const auto header =
        pcm16_mono_wav_header(sample_rate_, static_cast<std::uint32_t>(samples_ * 2));
    // pwrite addresses offset 0 directly; a plain write would land after the audio.
    if (::pwrite(fd_.get(), header.data(), header.size(), 0) !=
        static_cast<ssize_t>(header.size())) {
        return std::unexpected(last_os_error());
    }
    // Released before closing, so the destructor cannot close the same descriptor number again,
    // even when close reports an error.
    const int fd = fd_.release();
    if (::close(fd) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

std::expected<TornWavRepair, std::string> repair_torn_pcm16_wav(const std::filesystem::path& path) {
    posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // When open fails, fstat is not called and errno still describes the open.
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        return std::unexpected(last_os_error());
    }
    std::string header(kWavHeaderBytes, '\0');
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < kWavHeaderBytes || !S_ISREG(status.st_mode) ||
        ::pread(fd.get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        !is_stream_header(header)) {
        return std::unexpected(std::string(kNoHeader));
    }
    // Clearing the lowest bit rounds down to whole samples: 1003 bytes after the header become
    // 1002, or 501 samples. Data beyond the format's limit is cut off as well.
    const std::uint64_t data_bytes =
        std::min(size - kWavHeaderBytes, kMostDataBytes) & ~std::uint64_t{1};
    const std::uint32_t rate = read_le32(header, 24);
    const std::string fixed = pcm16_mono_wav_header(rate, static_cast<std::uint32_t>(data_bytes));
    // The length is settled first, then the sizes that describe it, then both are synced. Running
    // this again on a repaired file changes neither.
    if (::ftruncate(fd.get(), static_cast<off_t>(kWavHeaderBytes + data_bytes)) != 0 ||
        ::pwrite(fd.get(), fixed.data(), fixed.size(), 0) != static_cast<ssize_t>(fixed.size()) ||
        ::fsync(fd.get()) != 0) {
        return std::unexpected(last_os_error());
    }
    return TornWavRepair{.sample_rate = rate, .samples = data_bytes / 2};
}

}  // namespace wim_dax::audio_toolkit
