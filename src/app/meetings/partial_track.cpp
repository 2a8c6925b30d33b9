/*
 * Turns a half-written "<track>.partial.wav" into a finished WAV file. The partial file is
 * checked, cut to whole samples, given a header with its real sizes and synced; only then are the
 * session's figures updated and the file renamed. Failures up to the sync become text in the
 * session's error and count as success for the caller, while a failed rename is returned. The same
 * header builder serves both to recognise the recorder's header and to write the final one.
 */
#include "app/meetings/partial_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::app {
namespace {

constexpr std::uint32_t kSampleRate = 16'000;

// Stores the low byte first whatever the host's byte order, as RIFF requires: 0x1234 becomes 34
// 12.
void put_u16(std::array<std::uint8_t, 44>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::array<std::uint8_t, 44>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Reads errno, so it has to run right after the failing call, before anything else can change it.
std::string io_error() {
    return posix::system_error_text(errno);
}

// Everything but the two size fields must be the recorder's (bytes 0-3 and 8-39).
bool header_matches(const std::array<std::uint8_t, 44>& found) {
    // The zero length does not matter here, since both size fields, bytes 4-7 and 40-43, are left
    // out of the comparison.
    const auto expected = partial_track_header(0);
    return std::equal(found.begin(), found.begin() + 4, expected.begin()) &&
           std::equal(found.begin() + 8, found.begin() + 40, expected.begin() + 8);
}

bool read_exactly(int fd, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file returns 0 without setting errno, so EIO is set to give io_error something to
        // report.
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Steps that leave the file where it is on failure; returns the track's data length.
std::expected<std::uint64_t, std::string> repair_in_place(const std::filesystem::path& partial) {
    struct stat status {};
    // lstat looks at a link itself, so a link fails the regular-file test. The upper bound also
    // keeps the data length, at most 921,600,000, within the header's 32-bit fields.
    if (::lstat(partial.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < kPartialTrackHeaderBytes ||
        static_cast<std::uint64_t>(status.st_size) > kMaxPartialTrackBytes) {
        return std::unexpected(std::string("Invalid partial meeting recording."));
    }
    // No following of a link put in place after the check.
    posix::UniqueFd fd(::open(partial.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(io_error());
    }
    std::array<std::uint8_t, 44> header{};
    if (!read_exactly(fd.get(), header.data(), header.size())) {
        return std::unexpected(io_error());
    }
    if (!header_matches(header)) {
        return std::unexpected(std::string("Unrecognized partial meeting WAV header."));
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    // Clearing the lowest bit drops half a sample at the end: a file of 1,047 bytes has 1,003
    // after the header, of which 1,002 are kept.
    const std::uint64_t data_bytes = (size - kPartialTrackHeaderBytes) & ~std::uint64_t{1};
    if (::ftruncate(fd.get(), static_cast<off_t>(kPartialTrackHeaderBytes + data_bytes)) != 0) {
        return std::unexpected(io_error());
    }
    const auto fixed = partial_track_header(static_cast<std::uint32_t>(data_bytes));
    if (::pwrite(fd.get(), fixed.data(), fixed.size(), 0) != static_cast<ssize_t>(fixed.size()) ||
        ::fsync(fd.get()) != 0) {
        return std::unexpected(io_error());
    }
    return data_bytes;
}

}  // namespace

std::array<std::uint8_t, 44> partial_track_header(std::uint32_t data_bytes) {
    std::array<std::uint8_t, 44> bytes{};
    std::memcpy(bytes.data(), "RIFF", 4);
    // The RIFF size counts what follows its own field: 36 header bytes plus the data, so 32,000
    // data bytes give 32,036.
    put_u32(bytes, 4, 36 + data_bytes);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put_u32(bytes, 16, 16);
    // Format 1 is PCM, followed by one channel, the sample rate, 32,000 bytes per second, 2 bytes
    // per frame and 16 bits per sample.
    put_u16(bytes, 20, 1);
    put_u16(bytes, 22, 1);
    put_u32(bytes, 24, kSampleRate);
    put_u32(bytes, 28, kSampleRate * 2);
    put_u16(bytes, 32, 2);
    put_u16(bytes, 34, 16);
    std::memcpy(bytes.data() + 36, "data", 4);
    put_u32(bytes, 40, data_bytes);
    return bytes;
}

std::expected<void, std::string> finalize_partial_track(const std::filesystem::path& meeting_dir,
                                                        meeting_capture::MeetingSession& session,
                                                        std::string_view track) {
    const auto partial = meeting_dir / fmt::format("{}.partial.wav", track);
    struct stat status {};
    // Without a partial file there is nothing to repair, and the session stays unchanged.
    if (::stat(partial.c_str(), &status) != 0) {
        return {};
    }
    const auto repaired = repair_in_place(partial);
    if (!repaired) {
        session.error = "Partial audio needs inspection: " + repaired.error();
        return {};
    }
    // Any track name other than "system" updates the microphone's figures.
    meeting_capture::TrackStats& stats = track == "system" ? session.system : session.microphone;
    stats.frames = *repaired / 2;
    // 40,000 frames give 2,500 ms. The maximum keeps the longest track's length whichever track is
    // handled first.
    session.duration_ms = std::max(session.duration_ms, stats.frames * 1000 / kSampleRate);

    const auto finished = meeting_dir / fmt::format("{}.wav", track);
    // rename would silently replace an existing file, so a finished track already there wins and
    // the partial file stays beside it.
    if (::stat(finished.c_str(), &status) == 0) {
        return {};
    }
    if (::rename(partial.c_str(), finished.c_str()) != 0) {
        return std::unexpected(io_error());
    }
    return {};
}

}  // namespace wim_dax::app
