#pragma once

// How every meeting file is written and read: whole-file replacement through a private
// temporary sibling, and size-bounded reads of regular files only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::meeting_capture {

inline constexpr std::uint64_t kTranscriptLimitBytes = 33'554'432;
inline constexpr std::uint64_t kSummaryLimitBytes = 1'048'576;

// A reader sees the previous file or the complete new one; a failure leaves no temporary file.
// The new file is private to this user.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes);

// The UTF-8 text of a regular file (never a link) of at most `limit` bytes.
std::expected<std::string, std::string> read_meeting_document(const std::filesystem::path& path,
                                                              std::uint64_t limit);

// Flushes the file to the device, again when a signal interrupts it; the system's text on
// failure.
std::expected<void, std::string> flush_to_device(int fd);

// The system's text for the current errno.
std::string last_error_text();

}  // namespace wim_dax::meeting_capture
