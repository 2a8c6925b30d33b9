#include "screen_context/ocr_models/ocr_model_install.h"

#include <algorithm>
#include <system_error>

#include "platform/file_access/tree_copy.h"
#include "platform/log/log.h"
#include "screen_context/ocr_models/ocr_model_files.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "screen_context::ocr_models";

std::string quoted_failure(std::string_view what, const fs::path& path,
                           const std::error_code& error) {
    return std::string(what) + " '" + display_path(path) + "': " + error.message();
}

// `inner` equals `outer` or lies below it, both as the file system resolves them.
bool is_within(const fs::path& inner, const fs::path& outer) {
    const auto [stop, rest] = std::mismatch(inner.begin(), inner.end(), outer.begin(), outer.end());
    return rest == outer.end() || (std::next(rest) == outer.end() && rest->empty());
}

bool overlaps(const fs::path& source, const fs::path& install) {
    std::error_code error;
    const fs::path a = fs::weakly_canonical(source, error);
    const fs::path b = error ? install : fs::weakly_canonical(install, error);
    return is_within(a, b) || is_within(b, a);
}

std::expected<void, std::string> check_source(const OcrCatalogEntry& entry,
                                              const fs::path& source) {
    std::error_code error;
    const auto status = fs::status(source, error);
    if (error || !fs::exists(status)) {
        return std::unexpected("Source folder '" + display_path(source) + "' does not exist.");
    }
    if (!fs::is_directory(status)) {
        return std::unexpected("'" + display_path(source) +
                               "' is not a directory \u2014 pick the folder that contains the "
                               "model files.");
    }
    for (const std::string_view name : entry.required_files) {
        if (!fs::exists(source / name, error)) {
            return std::unexpected("Selected folder is missing expected file '" +
                                   std::string(name) +
                                   "'. Pick the folder that holds the model's weight files.");
        }
    }
    return {};
}

std::expected<void, std::string> clear_install(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
        return {};
    }
    fs::remove_all(folder, error);
    if (error) {
        return std::unexpected("Failed to clear existing install at '" + display_path(folder) +
                               "': " + error.message());
    }
    return {};
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_dir_recursive(const fs::path& source,
                                                             const fs::path& destination) {
    return file_access::copy_tree(source, destination, {.skip_hidden = true, .skip_links = true});
}

std::expected<OcrModelDescriptor, std::string> import_ocr_model_folder(OcrModelsHost& host,
                                                                       const OcrCatalogEntry& entry,
                                                                       const fs::path& source) {
    if (auto checked = check_source(entry, source); !checked) {
        return std::unexpected(checked.error());
    }
    const auto folder = ocr_model_dir(host, entry);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    if (overlaps(source, *folder)) {
        return std::unexpected(std::string(kPickFolderOutsideInstall));
    }
    if (auto cleared = clear_install(*folder); !cleared) {
        return std::unexpected(cleared.error());
    }
    const auto bytes = copy_dir_recursive(source, *folder);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    log::info(kLogTarget, "Imported OCR model '{}' from '{}' to '{}' ({} bytes)", entry.id,
              display_path(source), display_path(*folder), *bytes);
    const auto settings = settings::read_copy(host.settings());
    if (settings::field::screen_context_ocr_neural_model_id(*settings) == entry.id) {
        refresh_active_ocr_model(host, *settings);
    }
    return describe_ocr_model(host, entry,
                              settings::field::screen_context_ocr_neural_model_id(*settings));
}

std::expected<OcrModelDescriptor, std::string> remove_ocr_model(OcrModelsHost& host,
                                                                std::string_view id) {
    const auto found = find_entry_with_dir(host, id);
    if (!found) {
        return std::unexpected(found.error());
    }
    std::error_code error;
    if (fs::exists(fs::symlink_status(found->folder, error))) {
        fs::remove_all(found->folder, error);
        if (error) {
            return std::unexpected(quoted_failure("Failed to remove", found->folder, error));
        }
        log::info(kLogTarget, "Removed OCR model '{}' at {}", id, display_path(found->folder));
    }
    auto settings = settings::read_copy(host.settings());
    if (settings::field::screen_context_ocr_neural_model_id(*settings) == id) {
        ocr_runtime::stop_ocr_runtime();
        host.settings().update_settings([](settings::AppSettings& stored) {
            settings::field::screen_context_ocr_neural_model_id(stored).reset();
        });
        settings::field::screen_context_ocr_neural_model_id(*settings).reset();
        refresh_active_ocr_model(host, *settings);
    }
    return describe_ocr_model(host, *found->entry,
                              settings::field::screen_context_ocr_neural_model_id(*settings));
}

}  // namespace wim_dax::screen_context::ocr_models
