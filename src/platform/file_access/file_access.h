#pragma once

// File reads on behalf of the pages, within the folders the application configuration allows.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace wim_dax::file_access {

struct FileFacts {
    bool is_file = false;
    bool is_directory = false;
    bool is_symlink = false;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified_ms;  // since the epoch
    bool readonly = false;
};

class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual std::expected<std::string, std::string> read_file(
        const std::filesystem::path& path) = 0;
    virtual std::expected<bool, std::string> exists(const std::filesystem::path& path) = 0;
    virtual std::expected<FileFacts, std::string> stat(const std::filesystem::path& path) = 0;
};

// Without a desktop there are no pages to read for: every read is refused.
class HeadlessFileAccess final : public FileAccess {
public:
    std::expected<std::string, std::string> read_file(const std::filesystem::path& path) override {
        return refused(path);
    }
    std::expected<bool, std::string> exists(const std::filesystem::path& path) override {
        return refused(path);
    }
    std::expected<FileFacts, std::string> stat(const std::filesystem::path& path) override {
        return refused(path);
    }

private:
    static std::unexpected<std::string> refused(const std::filesystem::path& path) {
        return std::unexpected("The file " + path.string() +
                               " cannot be read for a page: the application runs without windows.");
    }
};

}  // namespace wim_dax::file_access
