#pragma once

// The file that tells a test client where the bridge is and which token it must present:
// readable by its user alone, written whole through a renamed sibling, removed when the
// application's state goes.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace wim_dax::app {

class TestBridgeFile {
public:
    // Writes `text` to `path` (mode 0600); the system's reason on failure.
    static std::expected<std::unique_ptr<TestBridgeFile>, std::string> write(
        const std::filesystem::path& path, std::string_view text);
    ~TestBridgeFile();
    TestBridgeFile(const TestBridgeFile&) = delete;
    TestBridgeFile& operator=(const TestBridgeFile&) = delete;

private:
    explicit TestBridgeFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace wim_dax::app
