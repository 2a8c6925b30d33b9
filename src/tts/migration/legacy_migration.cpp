/*
 * Copies old speech assets into the speech store by one rule, applied entry by entry: an absent
 * source or a taken destination counts as success, and any other entry is copied or its error
 * returned. The full run takes the two listed folders first and then the names derived from the
 * model tables, all through the same entry function. That function looks at the disk each time, so
 * a name met twice is not copied twice, and the order decides which source wins a shared
 * destination.
 */
#include "tts/migration/legacy_migration.h"

#include <fmt/core.h>

#include "platform/file_access/tree_copy.h"
#include "platform/log/log.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "tts";

// Goes one level deep: a direct child of `dir` is handed over whole under its own name, so `TTS/a`
// lands at `destination/a`. A child already in the store is passed over without holding back its
// siblings.
std::expected<void, std::string> migrate_listed(const fs::path& dir, const fs::path& destination,
                                                std::string_view store_name,
                                                std::string_view entry_name,
                                                std::string_view label) {
    std::error_code error;
    if (!fs::exists(dir, error)) {
        return {};
    }
    fs::directory_iterator it(dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to read legacy {} store '{}': {}", store_name,
                                           dir.string(), error.message()));
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::unexpected(
                fmt::format("Failed to read legacy {} entry: {}", entry_name, error.message()));
        }
        const auto name = it->path().filename();
        if (auto migrated = migrate_legacy_entry(it->path(), destination / name, label);
            !migrated) {
            return migrated;
        }
    }
    return {};
}

// The folder names of an MLX model: its own, its id, and the last part of its repository.
std::vector<std::string> mlx_folder_names(const MlxTtsModel& model) {
    std::vector<std::string> names(model.folder_names.begin(), model.folder_names.end());
    names.emplace_back(model.model_id);
    const auto slash = model.repo_id.rfind('/');
    const auto last =
        slash == std::string_view::npos ? model.repo_id : model.repo_id.substr(slash + 1);
    // `org/name` gives `name`, and a repository without a slash gives itself. `org/` leaves an
    // empty part, so the id stands in; an empty name would make the path below mean the whole
    // legacy folder.
    names.emplace_back(last.empty() ? model.model_id : last);
    return names;
}

}  // namespace

std::expected<void, std::string> migrate_legacy_entry(const fs::path& source,
                                                      const fs::path& destination,
                                                      std::string_view label) {
    std::error_code error;
    // Follows links, so a link is judged by its target and a broken one counts as a missing
    // source.
    const auto status = fs::status(source, error);
    if (error || !fs::exists(status)) {
        return {};
    }
    // Does not follow links, so even a broken link at the destination counts as taken and stays.
    if (fs::exists(fs::symlink_status(destination, error))) {
        return {};
    }
    const auto failed = [&](const std::string& why) {
        return std::unexpected(fmt::format("Failed to migrate {} from '{}' to '{}': {}", label,
                                           source.string(), destination.string(), why));
    };
    if (fs::is_directory(status)) {
        if (auto copied = file_access::copy_tree(source, destination); !copied) {
            return failed(copied.error());
        }
    } else {
        // `copy_file` creates no folders, so the parent must exist first.
        const auto parent = destination.parent_path();
        fs::create_directories(parent, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to create '{}': {}", parent.string(), error.message()));
        }
        // Without options `copy_file` reports an existing destination as an error, so a file that
        // appeared since the check above is not overwritten.
        fs::copy_file(source, destination, error);
        if (error) {
            return failed(error.message());
        }
    }
    log::info(kLogTarget, "Migrated {} from '{}' to '{}'", label, source.string(),
              destination.string());
    return {};
}

std::expected<void, std::string> migrate_legacy_tts_assets(const fs::path& legacy_root,
                                                           const fs::path& store) {
    if (auto tts = migrate_listed(legacy_root / "TTS", store, "TTS", "TTS", "legacy TTS asset");
        !tts) {
        return tts;
    }
    if (auto mlx = migrate_listed(legacy_root / "MLX", store / "MLX", "MLX", "MLX",
                                  "legacy MLX TTS asset");
        !mlx) {
        return mlx;
    }
    for (const auto& model : mlx_tts_model_table()) {
        for (const auto& name : mlx_folder_names(model)) {
            // Tries the name directly below the legacy root and below its `MLX`; a folder found
            // keeps that position in the store.
            for (const auto& [from, to] :
                 {std::pair{legacy_root, store}, std::pair{legacy_root / "MLX", store / "MLX"}}) {
                if (auto migrated =
                        migrate_legacy_entry(from / name, to / name, "legacy MLX TTS model");
                    !migrated) {
                    return migrated;
                }
            }
        }
    }
    for (const auto& model : sidecar_tts_model_table()) {
        if (!model.secondary_folder) {
            continue;
        }
        const std::string name(*model.secondary_folder);
        if (auto migrated = migrate_legacy_entry(legacy_root / name, store / name,
                                                 "legacy runtime-backed TTS asset");
            !migrated) {
            return migrated;
        }
    }
    return {};
}

}  // namespace wim_dax::tts
