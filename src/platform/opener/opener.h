#pragma once

// Opening addresses and files with the user's own programs, and showing files in the file
// manager.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::opener {

class Opener {
public:
    virtual ~Opener() = default;
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
    virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
    virtual std::expected<void, std::string> reveal_path(const std::filesystem::path& path) = 0;
};

// Without a desktop there is nothing to open things with.
class HeadlessOpener final : public Opener {
public:
    std::expected<void, std::string> open_url(std::string_view url) override {
        return refused(url);
    }
    std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
        return refused(path.string());
    }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
        return refused(path.string());
    }

private:
    static std::expected<void, std::string> refused(std::string_view what) {
        return std::unexpected("Cannot open " + std::string(what) +
                               ": the application runs without a desktop.");
    }
};

}  // namespace wim_dax::opener
