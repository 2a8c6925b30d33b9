#pragma once

// Where the external model folder is (a configured folder, or one found on the mounted drives),
// whether its drive is there, which drive it is and how many models it holds.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/storage/model_storage_roots.h"
#include "models/model_info.h"
#include "settings/settings_types.h"

namespace wim_dax::models {

// The folders whose entries are drives: WIM_DAX_VOLUME_ROOTS (folders separated by ":"), else
// /media/<login>, /run/media/<login> and /mnt.
std::vector<std::filesystem::path> volume_roots();

// Whether `path` lies on a drive: below a volume root, "/media" or "/mnt", compared by whole
// components.
bool is_on_external_drive(const std::filesystem::path& path);

// A folder holding at least one of the model domain folders ("stt", "tts", ...).
bool has_model_root_layout(const std::filesystem::path& path);

// Weight files and model bundle folders below `folder`, seven levels deep at most.
std::uint32_t count_models(const std::filesystem::path& folder, int depth = 0);

// The drive's name for a model root: the ancestor that sits directly in a drive folder, else
// the root's own last component.
std::optional<std::string> volume_name_for_root(const std::filesystem::path& root);

// A fresh record for these settings; never fails. A folder that someone other than the user or
// root can change is not used: the record has no active root then, and says why.
core::ModelStorageRoots compute_external_model_storage_status(
    const settings::AppSettings& settings);

// The record above, installed; why a folder is not used is logged when that is news.
core::ExternalModelStorageStatus install_external_model_storage_status(
    const settings::AppSettings& settings);

// The sentence refusing a configured external model folder (or the models folder it leads to)
// that someone other than the user or root can change; a folder not there passes.
std::expected<void, std::string> check_external_model_folder(const std::string& configured);

// Local or External by the stored roots; none for a path below neither.
std::optional<ModelStorageLocation> storage_location_for_path(const std::filesystem::path& path);

// The drive's models root while it is connected.
std::optional<std::filesystem::path> external_models_root();

// The seven keys in declaration order.
nlohmann::ordered_json to_json(const core::ExternalModelStorageStatus& status);

}  // namespace wim_dax::models
