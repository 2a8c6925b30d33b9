#pragma once

// A download's file on disk, written chunk by chunk, and the loop that fills it from a body.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_floor.h"
#include "models/download_progress.h"
#include "platform/http/http_client.h"

namespace wim_dax::models {

// The system's description of the last error of the calling thread.
std::string last_system_error();

struct FileWriteError {
    std::string message;
    bool out_of_room = false;  // the drive is full or the quota used up
};

class PartialFile {
public:
    // Creates the file when missing (permission bits 0666 before the umask); appends or truncates.
    static std::expected<PartialFile, std::string> open(const std::filesystem::path& path,
                                                        bool append);
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    ~PartialFile();

    std::expected<void, FileWriteError> write(std::string_view data);
    // Keeps the answer's validator (a strong ETag, else Last-Modified) with the file, so that a
    // resume only continues the same upstream file. Failing to keep it is not an error.
    void remember_source(const http::Response& response);
    // Closes the file; an error here is a failed flush.
    std::expected<void, std::string> close();
    // Closes the file and removes it at `path`, for bytes that cannot be kept.
    void discard(const std::filesystem::path& path);

private:
    explicit PartialFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Creates the folder a file goes in, with its parents ("Failed to create {folder}: {error}").
std::expected<void, std::string> create_parent(const std::filesystem::path& path);

// The length of a regular file; none when the path is missing or not a regular file.
std::expected<std::optional<std::uint64_t>, std::string> inspect_file_size(
    const std::filesystem::path& path);

// The validator kept by remember_source, for an If-Range header.
std::optional<std::string> partial_source(const std::filesystem::path& path);

// A 416 answer to a resume from `size` bytes says the file has exactly that many: its
// Content-Range ("bytes */N") or, without one, the expected size; a known expected size must
// agree.
bool refusal_means_complete(const http::Response& refused, std::uint64_t size,
                            std::optional<std::uint64_t> expected_size);

struct BodyCopyResult {
    // TooLong: the body went on past its limit; nothing past it was written.
    enum class Outcome { Complete, Cancelled, StreamFailed, WriteFailed, OutOfRoom, TooLong };
    Outcome outcome = Outcome::Complete;
    std::string error;
};

struct BodyCopy {
    CancelFlag cancel;
    std::chrono::milliseconds report_interval;
    // Called with the running count each time the interval has passed since the last report.
    std::function<void(std::uint64_t)> report;
    // The most bytes the body may carry; none leaves it unbounded.
    std::optional<std::uint64_t> limit;
    // A body that stays under it fails as a stream does, what arrived kept.
    DownloadFloor floor = download_floor();
};

// What a body may carry: the rest of a file of known length after `offset`, else the length
// the answer announces.
std::optional<std::uint64_t> body_limit(std::optional<std::uint64_t> whole, std::uint64_t offset,
                                        const http::Response& response);

// "The server sent more than the {promised} bytes of {name}; the download was stopped."
std::string too_long_sentence(std::string_view name, std::uint64_t promised);

// Writes the body to the file as it arrives, adding to `downloaded` (saturating). The cancel flag
// is read before each piece is written; a body under the floor ends as StreamFailed with the
// floor's sentence.
BodyCopyResult copy_body(http::Response& response, PartialFile& file, std::uint64_t& downloaded,
                         const BodyCopy& options);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace wim_dax::models
