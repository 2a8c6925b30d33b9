/*
 * Turns the storage settings into a record of the external models root. A configured folder is
 * matched against the known layouts; without one, and with detection on, the mounted drives are
 * scanned and the place with the most models wins. The record gets an active root just when that
 * folder passes the check on who can change it and is a directory. Installing the record puts it
 * in storage shared through core, and the path lookups answer from there, not from the settings or
 * the disk. They therefore see a change only after the next install.
 */
#include "models/external_model_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "bindings/json/json_writer.h"
#include "core/storage/model_storage_record_fields.h"
#include "core/storage/storage_paths.h"
#include "models/model_sources.h"
#include "models/program_output.h"
#include "platform/log/log.h"
#include "platform/posix/folder_trust.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "settings/field/external_model_storage_auto_detect.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/external_model_storage_path.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// One of these below a folder is enough to make it a models root. The array size must match the
// list: a spare slot would be an empty name, and joining an empty name gives the folder itself, so
// any folder would pass.
constexpr std::array<std::string_view, 7> kDomainFolders{
    "stt", "tts", "llm", "ocr", "speech-analysis", "creative-audio", "audio-cleanup"};
// Written in lower case and without the dot, because is_weight_file lowers the extension before
// comparing.
constexpr std::array<std::string_view, 5> kWeightExtensions{"bin", "gguf", "onnx", "mlmodelc",
                                                            "safetensors"};
constexpr std::array<std::string_view, 4> kBundleFiles{
    "config.json", "model.onnx", "model.safetensors", "model.safetensors.index.json"};
// count_models reads depths 0 to 6 and returns 0 at depth 7. As it follows linked folders, this
// also ends a loop of links.
constexpr int kMaxDepth = 7;

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Compares whole components, so "/mnt/usb" is a prefix of "/mnt/usb/stt" but not of "/mnt/usb2".
// An empty prefix matches any path, so callers must rule it out where that matters.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q) {
        if (q->empty()) {
            continue;  // a trailing separator
        }
        if (p == path.end() || *p != *q) {
            return false;
        }
        ++p;
    }
    return true;
}

// getpwuid returns memory that later calls may overwrite, so the name is copied out. An empty name
// counts as none, or the paths built from it would end at "/media/" itself.
std::optional<std::string> login_name() {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_name == nullptr || *entry->pw_name == '\0') {
        return std::nullopt;
    }
    return std::string(entry->pw_name);
}

// The volume roots and the two fixed drive folders: the folders whose children name drives.
std::vector<fs::path> drive_parents() {
    auto parents = volume_roots();
    parents.emplace_back("/media");
    parents.emplace_back("/mnt");
    return parents;
}

// The application's layout below a drive's mount folder.
std::array<fs::path, 3> layout_places(const fs::path& drive) {
    return {drive / "WimDax" / "app-support" / "models",
            drive / "Apps" / "Models" / "WimDax" / "app-support" / "models",
            drive / "Apps" / "Models" / "WimDax"};
}

// Names that a scan passes over: hidden or unreadable ones, two system volumes, and any containing
// "timemachine" in whatever ASCII case, such as "TimeMachine-Backup".
bool skipped_drive(const std::string& name) {
    if (name.empty() || !text::is_valid_utf8(name) || name.starts_with('.')) {
        return true;
    }
    const std::string lowered = text::to_lower_ascii(name);
    return lowered == "macintosh hd" || lowered == "com.apple.system-update" ||
           lowered.find("timemachine") != std::string::npos;
}

std::optional<fs::path> scan_drives() {
    std::vector<fs::path> candidates;
    for (const auto& root : volume_roots()) {
        std::error_code error;
        fs::directory_iterator it(root, error);
        if (error) {
            // A volume root that is missing or cannot be opened is passed over, so the other roots
            // are still scanned.
            continue;
        }
        for (fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) {
                break;
            }
            if (!is_folder(it->path()) || skipped_drive(it->path().filename().string())) {
                continue;
            }
            for (const auto& place : layout_places(it->path())) {
                // Places that others could change are dropped before the counting, so one with
                // many models cannot win here only to be refused later.
                if (has_model_root_layout(place) && !posix::first_untrusted_part(place)) {
                    candidates.push_back(place);
                }
            }
        }
    }
    // Volume roots may repeat, so duplicates are removed, which needs sorted input. Sorting also
    // makes ties independent of the order in which the system lists the folders.
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::optional<fs::path> best;
    std::uint32_t best_count = 0;
    for (const auto& candidate : candidates) {
        const auto count = count_models(candidate);
        // With counts 3, 5 and 5 the last candidate wins, since a tie replaces the earlier one. A
        // lone candidate with no models is still chosen, because `best` starts empty.
        if (!best || count >= best_count) {
            best = candidate;
            best_count = count;
        }
    }
    return best;
}

// Finds the models root that a configured folder leads to. A folder already holding a domain
// folder wins, tried in the listed order; next comes an existing but still unfilled "models"
// folder; last the configured folder itself. None means that the base could not be examined.
std::optional<fs::path> resolve_configured_base(const fs::path& base) {
    std::error_code error;
    (void)fs::status(base, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path layouts[] = {
        base,
        base / "models",
        base / "app-support" / "models",
        base / "WimDax" / "app-support" / "models",
        base / "Apps" / "Models" / "WimDax",
        base / "Apps" / "Models" / "WimDax" / "app-support" / "models",
    };
    for (const auto& place : layouts) {
        if (has_model_root_layout(place)) {
            return place;
        }
    }
    // "Apps/Models/WimDax" is left out here: without a domain folder inside, its mere existence
    // does not make it the models root.
    for (const auto& place : {layouts[1], layouts[2], layouts[3]}) {
        if (is_folder(place)) {
            return place;
        }
    }
    return base;
}

// "/drive/models/" names "/drive/models".
fs::path configured_base(const std::string& configured) {
    auto base = fs::path(configured);
    // A trailing separator leaves the file name empty, so one step up removes it. The second
    // condition stops at "/", whose parent is "/" again and would loop forever.
    while (!base.has_filename() && base.has_relative_path()) {
        base = base.parent_path();
    }
    return base;
}

std::expected<void, std::string> check_models_folder(const fs::path& folder) {
    return posix::check_user_folder(folder, core::kNoModelsReadFromIt);
}

bool holds_bundle_file(const fs::path& folder) {
    return std::ranges::any_of(kBundleFiles, [&](std::string_view name) {
        std::error_code error;
        return fs::is_regular_file(folder / name, error);
    });
}

bool is_weight_file(const std::string& name) {
    const auto dot = name.rfind('.');
    // A leading dot is not an extension, so ".bin" is no weight file, while "Model.GGUF" is one.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string extension = text::to_lower_ascii(name.substr(dot + 1));
    return std::ranges::find(kWeightExtensions, extension) != kWeightExtensions.end();
}

}  // namespace

std::vector<fs::path> volume_roots() {
    if (const auto configured = env_text("WIM_DAX_VOLUME_ROOTS")) {
        std::vector<fs::path> roots;
        std::string_view rest = *configured;
        while (!rest.empty()) {
            // For "/a:/b" the first turn takes 2 characters and drops 3. The second finds no
            // colon, so the length 2 is used, and the clamp below keeps the removal from going
            // past the end. Empty pieces, as in "/a::/b", are skipped.
            const auto colon = std::min(rest.find(':'), rest.size());
            if (colon > 0) {
                roots.emplace_back(std::string(rest.substr(0, colon)));
            }
            rest.remove_prefix(std::min(colon + 1, rest.size()));
        }
        return roots;
    }
    std::vector<fs::path> roots;
    if (const auto login = login_name()) {
        roots.push_back(fs::path("/media") / *login);
        roots.push_back(fs::path("/run/media") / *login);
    }
    roots.emplace_back("/mnt");
    return roots;
}

bool is_on_external_drive(const fs::path& path) {
    return std::ranges::any_of(drive_parents(), [&](const fs::path& parent) {
        // Relative and empty parents, which the environment variable can supply, are ignored; an
        // empty one would make every path count as external.
        return parent.is_absolute() && starts_with_components(path, parent);
    });
}

bool has_model_root_layout(const fs::path& path) {
    if (!is_folder(path)) {
        return false;
    }
    return std::ranges::any_of(kDomainFolders,
                               [&](std::string_view name) { return is_folder(path / name); });
}

// Unreadable folders count as 0, and hidden entries are skipped. With "stt/a.bin" and a folder
// "stt/b" holding "config.json" and "model.safetensors", the answer is 2.
std::uint32_t count_models(const fs::path& folder, int depth) {
    if (depth >= kMaxDepth) {
        return 0;
    }
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return 0;
    }
    std::uint32_t count = 0;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = lossy_utf8(it->path().filename().string());
        if (name.starts_with('.') || name == "__MACOSX") {
            continue;
        }
        std::error_code kind_error;
        if (it->is_regular_file(kind_error)) {
            count += is_weight_file(name) ? 1 : 0;
        } else if (it->is_directory(kind_error)) {
            // A bundle counts once and is not entered, or the weight files inside it would be
            // counted again.
            count += holds_bundle_file(it->path()) ? 1 : count_models(it->path(), depth + 1);
        }
    }
    return count;
}

std::optional<std::string> volume_name_for_root(const fs::path& root) {
    const auto parents = drive_parents();
    // Climbs from the root upwards so that the nearest drive folder decides. For
    // "/media/user/USB/WimDax" the parent "/media/user" matches at "USB"; starting from the top,
    // "/media" would match first and give the login name.
    for (fs::path folder = root; folder.has_relative_path(); folder = folder.parent_path()) {
        const auto parent = folder.parent_path();
        const bool on_drive = std::ranges::any_of(parents, [&](const fs::path& drives) {
            return parent.lexically_normal() == drives.lexically_normal();
        });
        if (on_drive) {
            const std::string name = lossy_utf8(folder.filename().string());
            return name.empty() ? std::nullopt : std::optional<std::string>(name);
        }
    }
    const std::string name = lossy_utf8(root.filename().string());
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

// The settings are copied into the status before the early returns, so a record without a usable
// folder still shows what was configured.
core::ModelStorageRoots compute_external_model_storage_status(
    const settings::AppSettings& settings) {
    core::ModelStorageRoots roots;
    if (const auto data = core::app_data_dir()) {
        roots.local_root = *data / "models";
    }
    auto& status = roots.status;
    status.enabled = settings::field::external_model_storage_enabled(settings);
    status.auto_detect = settings::field::external_model_storage_auto_detect(settings);
    if (settings::field::external_model_storage_path(settings)) {
        const auto trimmed = text::trim(*settings::field::external_model_storage_path(settings));
        if (!trimmed.empty()) {
            status.configured_path = std::string(trimmed);
        }
    }
    if (!status.enabled) {
        return roots;
    }
    std::optional<fs::path> root;
    if (status.configured_path) {
        root = resolve_configured_base(configured_base(*status.configured_path));
        if (root && !is_folder(*root)) {
            // No refusal is set here: a configured folder that is not there is a drive that is
            // away, not a folder turned down.
            return roots;
        }
    } else if (status.auto_detect) {
        root = scan_drives();
    }
    if (!root) {
        return roots;
    }
    // Checked at each computation: a folder others may change since it was chosen is not used.
    if (auto trusted = check_models_folder(*root); !trusted) {
        // Returning here leaves `connected` false and the resolved path unset, so a refused folder
        // looks unplugged apart from this sentence.
        roots.refusal = std::move(trusted.error());
        return roots;
    }
    // Tested again because the check above lets a missing folder pass, and a drive can go at any
    // moment.
    status.connected = is_folder(*root);
    status.resolved_path = root->string();
    status.volume_name = volume_name_for_root(*root);
    if (status.connected) {
        status.model_count = count_models(*root);
        roots.active_root = *root;
    }
    return roots;
}

std::expected<void, std::string> check_external_model_folder(const std::string& configured) {
    const auto base = configured_base(configured);
    // The base is checked before the layouts below it are tried, and then the folder they lead to,
    // which may be a deeper one with other permissions. A base that cannot be examined yields no
    // root and passes.
    if (auto trusted = check_models_folder(base); !trusted) {
        return trusted;
    }
    const auto root = resolve_configured_base(base);
    return root ? check_models_folder(*root) : std::expected<void, std::string>();
}

core::ExternalModelStorageStatus install_external_model_storage_status(
    const settings::AppSettings& settings) {
    auto next = compute_external_model_storage_status(settings);
    // The comparison needs the earlier record, so it must come before the store below. A repeated
    // check of the same refused folder then logs its sentence once.
    if (next.refusal && next.refusal != core::model_storage_roots().refusal) {
        log::warn("external_model_storage", "{}", *next.refusal);
    }
    // Copied out first because the record is moved into the store on the next line.
    auto status = next.status;
    core::store_model_storage_roots(std::move(next));
    return status;
}

std::optional<ModelStorageLocation> storage_location_for_path(const fs::path& path) {
    const auto roots = core::model_storage_roots();
    // The local root is tried first, so a path below both roots is Local.
    if (roots.local_root && starts_with_components(path, *roots.local_root)) {
        return ModelStorageLocation::Local;
    }
    if (roots.active_root && starts_with_components(path, *roots.active_root)) {
        return ModelStorageLocation::External;
    }
    return std::nullopt;
}

std::optional<fs::path> external_models_root() {
    const auto roots = core::model_storage_roots();
    if (!roots.status.connected) {
        return std::nullopt;
    }
    return roots.active_root;
}

nlohmann::ordered_json to_json(const core::ExternalModelStorageStatus& status) {
    return *bindings::write_json_value(status);
}

}  // namespace wim_dax::models
