#pragma once

// Looking for a newer release at the update endpoint of the application configuration,
// fetching it with its signature checked, and putting it in place of the running executable.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace wim_dax::updater {

struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;  // the release's minisign signature file, base64-encoded
};

// What a download reports, in order: started once, each chunk, finished once.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    virtual void started(std::optional<std::uint64_t> content_length) = 0;
    virtual void chunk(std::uint64_t length) = 0;
    virtual void finished() = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    // The newer release, or none when this one is current.
    virtual std::expected<std::optional<UpdateInfo>, std::string> check() = 0;
    // Fetches the release the last check offered and keeps it once its signature holds.
    virtual std::expected<void, std::string> download(DownloadProgress& progress) = 0;
    // Puts the downloaded release in place of the executable.
    virtual std::expected<void, std::string> install() = 0;
};

// This build names no update endpoint.
class NoUpdateEndpoint final : public Updater {
public:
    std::expected<std::optional<UpdateInfo>, std::string> check() override { return refused(); }
    std::expected<void, std::string> download(DownloadProgress&) override { return refused(); }
    std::expected<void, std::string> install() override { return refused(); }

private:
    static std::unexpected<std::string> refused() {
        return std::unexpected(std::string("This build has no update endpoint."));
    }
};

}  // namespace wim_dax::updater
