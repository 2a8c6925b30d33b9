#pragma once

// The updater against a release endpoint: the manifest names a newer release and its
// signature; the download goes to a sibling of the executable and is kept only when the
// signature holds for the configured key; the install renames it over the executable.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/http_client.h"
#include "platform/updater/minisign_signature.h"
#include "platform/updater/updater.h"

namespace wim_dax::updater {

struct HttpUpdaterOptions {
    std::string endpoint;
    std::string public_key;  // base64 of the minisign public-key file
    std::string current_version;
    std::filesystem::path executable;
    http::ClientOptions http;
};

class HttpUpdater final : public Updater {
public:
    // Fails when the key is not a minisign public key.
    static std::expected<std::shared_ptr<HttpUpdater>, std::string> create(
        HttpUpdaterOptions options);
    ~HttpUpdater() override;

    std::expected<std::optional<UpdateInfo>, std::string> check() override;
    std::expected<void, std::string> download(DownloadProgress& progress) override;
    std::expected<void, std::string> install() override;

private:
    HttpUpdater(HttpUpdaterOptions options, MinisignKey key)
        : options_(std::move(options)), key_(key), client_(options_.http) {}
    std::expected<std::filesystem::path, std::string> fetch(const UpdateInfo& release,
                                                            DownloadProgress& progress);

    HttpUpdaterOptions options_;
    MinisignKey key_;
    http::Client client_;
    std::mutex mutex_;
    std::optional<UpdateInfo> offered_;
    std::optional<std::filesystem::path> verified_;  // a checked download not yet installed
};

}  // namespace wim_dax::updater
