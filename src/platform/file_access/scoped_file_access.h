#pragma once

// The pages' file reads on a desktop: every path is judged by the scope first.

#include <cstdint>

#include "platform/file_access/file_access.h"
#include "platform/file_access/path_scope.h"

namespace wim_dax::file_access {

// A page reads a file whole and as JSON numbers, so a model's gigabytes are not for it.
inline constexpr std::uint64_t kMaxPageReadBytes = std::uint64_t{64} << 20;

class ScopedFileAccess final : public FileAccess {
public:
    explicit ScopedFileAccess(PathScope scope) : scope_(std::move(scope)) {}

    std::expected<std::string, std::string> read_file(const std::filesystem::path& path) override;
    std::expected<bool, std::string> exists(const std::filesystem::path& path) override;
    std::expected<FileFacts, std::string> stat(const std::filesystem::path& path) override;

private:
    PathScope scope_;
};

}  // namespace wim_dax::file_access
