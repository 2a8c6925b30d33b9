/*
 * Installs a fixed list of Hub files as one folder. Each file is fetched into a staging folder
 * and, where its entry carries a digest, checked before the next one starts. The first failure
 * ends the run with its message, and the existing install is not touched until the last file has
 * passed. The files share one HTTP client.
 */
#include "tts/install/tts_hf_files.h"

#include <chrono>

#include <fmt/core.h>

#include "models/file_digest.h"
#include "models/partial_file.h"
#include "tts/install/hub_file_fetch.h"
#include "tts/install/staging_folder.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;

constexpr auto kRequestLimit = std::chrono::seconds(900);

// An entry without a digest passes unchecked. A file that cannot be read back is an error of its
// own, worded differently from a mismatch.
std::expected<void, std::string> check_digest(const HfFileEntry& file, const fs::path& path) {
    if (!file.sha256) {
        return {};
    }
    auto actual = models::sha256_file_hex(path, 1 << 20);
    if (!actual) {
        return std::unexpected(
            fmt::format("Failed to read {}: {}", file.remote_path, actual.error().message));
    }
    if (!models::digests_match(*file.sha256, *actual)) {
        return std::unexpected(fmt::format("SHA-256 mismatch for {}: expected {}, got {}.",
                                           file.remote_path, *file.sha256, *actual));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> install_tts_hf_files(secrets::SecretStore* secrets,
                                                      std::string_view repo_id,
                                                      const std::vector<HfFileEntry>& files,
                                                      const fs::path& install_dir,
                                                      std::string_view label) {
    // An empty list would otherwise run straight through the loop and replace a working install
    // with an empty folder.
    if (files.empty()) {
        return std::unexpected(fmt::format("No files configured for {}.", label));
    }
    const auto parent = install_dir.parent_path();
    // A bare name has no parent to stage in. The root "/" is its own parent and would pass the
    // first test, so the second one catches it.
    if (parent.empty() || !install_dir.has_relative_path()) {
        return std::unexpected(
            fmt::format("Invalid install directory '{}'.", install_dir.string()));
    }
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create {}: {}", parent.string(), error.message()));
    }
    const auto staging = staging_dir_for(install_dir);
    fs::create_directory(staging, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create staging dir for {}: {}", label, error.message()));
    }
    const http::Client client({.total_timeout = kRequestLimit});
    for (const auto& file : files) {
        const auto destination = staging / file.local_path;
        // The local path may contain subfolders, and fetch_hub_file expects the destination's
        // folder to exist.
        if (auto made = models::create_parent(destination); !made) {
            return std::unexpected(made.error());
        }
        // The empty cancel flag means that this download cannot be cancelled. No shared count or
        // report is passed, so no progress is given, and the failures use the default wording. The
        // token is looked up again for each file.
        auto fetched = fetch_hub_file({.client = &client,
                                       .repo_id = repo_id,
                                       .remote_path = file.remote_path,
                                       .destination = destination,
                                       .label = label,
                                       .token = hub_token(secrets),
                                       .cancel = {}});
        if (!fetched) {
            // The Hub's refusal ends the whole set, so the files fetched before it are thrown away
            // as well.
            if (fetched.error().refused) {
                discard_staging_dir(staging);
            }
            return std::unexpected(std::move(fetched.error().message));
        }
        // A program that is not the one expected must not stay where it could be run.
        if (auto verified = check_digest(file, destination); !verified) {
            discard_staging_dir(staging);
            return verified;
        }
    }
    // Reached only when each file has arrived and passed its check. The label fills the first
    // place of the text and the system's error the second.
    return replace_install_dir(staging, install_dir, label, "Failed to clear existing {}: {}");
}

}  // namespace wim_dax::tts::install
