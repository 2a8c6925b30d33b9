/*
 * Works out where speech models and voice packs live, returning either a path or a sentence for
 * the user. An MLX model folder builds on the store folder and passes its refusal on, whereas
 * packs have a root of their own that the store setting does not move.
 */
#include "tts/speech_store.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/posix/folder_trust.h"
#include "platform/text/trim.h"
#include "settings/field/tts_model_store_path.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

bool is_pack_id(std::string_view id) {
    const bool plain = std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
    // all_of is true for an empty id, and "." and ".." consist of allowed characters, so these
    // three need their own tests.
    return plain && !id.empty() && id != "." && id != "..";
}

bool is_old_default_store(const fs::path& path) {
    const auto home = core::home_dir();
    // Compares path elements, so doubled slashes make no difference.
    return home && std::ranges::equal(path, *home / "Apps" / "Models" / "TTS");
}

}  // namespace

std::expected<void, std::string> check_tts_model_store_folder(const fs::path& folder) {
    return posix::check_user_folder(folder, "Wim Dax does not install or read voices from it");
}

PathResult tts_model_store_dir(const settings::AppSettings& settings) {
    if (const auto& path = settings::field::tts_model_store_path(settings)) {
        const fs::path chosen(std::string(text::trim(*path)));
        if (!chosen.empty() && !is_old_default_store(chosen)) {
            if (auto trusted = check_tts_model_store_folder(chosen); !trusted) {
                // A refused folder ends in an error, not in a quiet switch to the default store.
                return std::unexpected(std::move(trusted.error()));
            }
            return chosen;
        }
    }
    return core::tts_store_dir();
}

PathResult mlx_tts_model_dir(const settings::AppSettings& settings, const MlxTtsModel& model) {
    auto store = tts_model_store_dir(settings);
    if (!store) {
        return store;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::string_view name = model.repo_id.substr(model.repo_id.rfind('/') + 1);
    if (!model.folder_names.empty()) {
        name = model.folder_names.front();
    }
    return *store / "MLX" / std::string(name);
}

PathResult tts_packs_dir(std::string_view pack_id) {
    // Must precede the join, since appending an absolute path would replace the packs folder.
    if (!is_pack_id(pack_id)) {
        return std::unexpected(fmt::format("Invalid TTS pack id '{}'.", pack_id));
    }
    auto models = core::tts_models_dir();
    if (!models) {
        return models;
    }
    return *models / "packs" / std::string(pack_id);
}

}  // namespace wim_dax::tts
