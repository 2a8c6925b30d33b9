/*
 * Covers the life of a staging folder: its name, its move into the install folder's place, its
 * removal after a failure and the sweep for leftovers at the start. The name links these steps,
 * since staging_dir_for writes the pattern that is_staging_dir_name recognises, and the sweep
 * deletes by that pattern. A change to one must be made in the other, or leftovers stay behind or
 * foreign folders are deleted.
 */
#include "tts/install/staging_folder.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/utf8.h"
#include "settings/settings_types.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = ".staging-";

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && text::is_valid_utf8(name);
}

// 8-4-4-4-12 lower-case hexadecimal digits.
bool is_uuid(std::string_view text) {
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    return text.size() == kShape.size() && std::ranges::equal(text, kShape, [](char c, char shape) {
               return shape == '-' ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void clear_stale_staging_dirs_in(const fs::path& folder) {
    std::error_code error;
    // The error-code forms do not throw: a folder that does not exist sets the error and the loop
    // never starts, and a failed step ends the scan.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        std::error_code kind_error;
        // is_directory follows links, so a link to a folder would pass it; the separate link test
        // is what leaves such links alone.
        if (!is_staging_dir_name(name) || !it->is_directory(kind_error) ||
            it->is_symlink(kind_error)) {
            continue;
        }
        // A code of its own, because a failed removal stored in the loop's error would end the
        // scan before the remaining entries.
        std::error_code removed;
        fs::remove_all(it->path(), removed);
        if (removed) {
            log::warn("tts",
                      "Failed to remove the staging folder {} an interrupted download left: {}",
                      it->path().string(), removed.message());
            continue;
        }
        log::info("tts", "Removed the staging folder {} an interrupted download left",
                  it->path().string());
    }
}

}  // namespace

// Sharing the parent folder lets the later rename work as a plain move, normally within one file
// system. For "packs/voice" the result is "packs/.staging-voice-<uuid>", and the fresh UUID keeps
// two downloads of the same model apart.
fs::path staging_dir_for(const fs::path& install_dir) {
    const std::string name = install_dir.filename().string();
    return install_dir.parent_path() / fmt::format(".staging-{}-{}",
                                                   is_plain_name(name) ? name : "tts-model",
                                                   random::uuid_v4());
}

std::expected<void, std::string> replace_install_dir(const fs::path& staging,
                                                     const fs::path& install_dir,
                                                     std::string_view label,
                                                     std::string_view clear_failure) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing and is
    // cleared. If the look-up fails, removal is skipped and the rename reports what is wrong.
    const bool exists = fs::exists(fs::symlink_status(install_dir, error));
    if (!error && exists) {
        fs::remove_all(install_dir, error);
        if (error) {
            return std::unexpected(
                fmt::format(fmt::runtime(clear_failure), label, error.message()));
        }
    }
    // The old folder must be gone by now, since a rename does not replace a directory that has
    // content. On failure the staging folder is left where it is.
    fs::rename(staging, install_dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to install {} ({} -> {}): {}", label,
                                           staging.string(), install_dir.string(),
                                           error.message()));
    }
    return {};
}

void discard_staging_dir(const fs::path& staging) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

bool is_staging_dir_name(std::string_view name) {
    constexpr std::size_t kUuidLength = 36;
    // The shortest match has 47 characters: 9 of prefix, one of name, a dash and 36 of UUID. This
    // bound also keeps the index arithmetic below in range.
    if (!name.starts_with(kStagingPrefix) ||
        name.size() < kStagingPrefix.size() + 2 + kUuidLength) {
        return false;
    }
    // Read from the end because the install name may hold dashes itself, as in
    // ".staging-my-voice-<uuid>".
    const auto uuid = name.substr(name.size() - kUuidLength);
    return name[name.size() - kUuidLength - 1] == '-' && is_uuid(uuid);
}

void clear_stale_staging_dirs(const settings::AppSettings& settings) {
    std::vector<fs::path> folders;
    if (const auto models = core::tts_models_dir()) {
        folders.push_back(*models / "packs");
    }
    for (const auto& store : {tts_model_store_dir(settings), core::tts_store_dir()}) {
        if (store) {
            folders.push_back(*store);
            folders.push_back(*store / "MLX");
        }
    }
    // Both stores may be the same folder, and unique drops only neighbouring duplicates, so the
    // list is sorted first. The sweep does not descend, which is why "packs" and "MLX" are listed
    // separately.
    std::ranges::sort(folders);
    const auto [first, last] = std::ranges::unique(folders);
    folders.erase(first, last);
    for (const auto& folder : folders) {
        clear_stale_staging_dirs_in(folder);
    }
}

}  // namespace wim_dax::tts::install
