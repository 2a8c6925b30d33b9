#pragma once

// Where model files are: the local models folder and, while a drive with models is connected,
// the models folder on that drive.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::core {

// How a refusal of a models folder that others can change ends.
inline constexpr std::string_view kNoModelsReadFromIt = "Wim Dax does not read models from it";

struct ExternalModelStorageStatus {
    bool enabled = false;
    bool auto_detect = true;
    bool connected = false;
    std::optional<std::string> configured_path;
    std::optional<std::string> resolved_path;
    std::optional<std::string> volume_name;
    std::uint32_t model_count = 0;
    bool operator==(const ExternalModelStorageStatus&) const = default;
};

struct ModelStorageRoots {
    ExternalModelStorageStatus status;
    std::optional<std::filesystem::path> local_root;   // <data directory>/models
    std::optional<std::filesystem::path> active_root;  // the models folder on the drive in use
    std::optional<std::string> refusal;                // why the folder named or found is not used
};

// A copy of the roots last installed.
ModelStorageRoots model_storage_roots();

// Installs new roots: the connected flag first, then the record.
void store_model_storage_roots(ModelStorageRoots roots);

// The usable place of a model path recorded against the local models folder: the path itself,
// or its counterpart on the connected drive (then the flag is true). A place on the drive is
// used only while nobody but the user or root can change it, checked at each call.
std::optional<std::pair<std::filesystem::path, bool>> resolve_model_path(
    const std::filesystem::path& path);

// The places where a store path may be found, in the order to try them; the drive's as above.
std::vector<std::filesystem::path> resolve_model_store_path(std::filesystem::path path);

}  // namespace wim_dax::core
