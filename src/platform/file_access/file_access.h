#pragma once

// File reads on behalf of the pages, within the folders the application configuration allows.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::file_access {

class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual std::expected<std::string, std::string> read_file(
        const std::filesystem::path& path) = 0;
};

// Without a desktop there are no pages to read for: every read is refused.
class HeadlessFileAccess final : public FileAccess {
public:
    std::expected<std::string, std::string> read_file(const std::filesystem::path& path) override {
        return std::unexpected("The file " + path.string() +
                               " cannot be read for a page: the application runs without windows.");
    }
};

}  // namespace wim_dax::file_access
