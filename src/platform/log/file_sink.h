#pragma once

// The log file: the lines `file_log_level` allows, in a file that never grows beyond its limit.
// Only the current file is kept: before a line that would take it beyond the limit, the file is
// deleted and begun again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/log/log.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::log {

inline constexpr std::uint64_t kMaxLogFileBytes = 500'000;

class FileSink final : public Sink {
public:
    // Opens `path` for appending; a file already beyond the limit is deleted first. Fails with
    // a sentence naming the file.
    static std::expected<std::shared_ptr<FileSink>, std::string> open(
        std::filesystem::path path, std::uint64_t max_bytes = kMaxLogFileBytes);

    void write(const Record& record) override;
    bool enabled(Level level, std::string_view target) const override;

    const std::filesystem::path& path() const { return path_; }

private:
    FileSink(std::filesystem::path path, std::uint64_t max_bytes, posix::UniqueFd fd,
             std::uint64_t size);
    bool begin_again();

    const std::filesystem::path path_;
    const std::uint64_t max_bytes_;
    posix::UniqueFd fd_;
    std::uint64_t size_;
};

}  // namespace wim_dax::log
