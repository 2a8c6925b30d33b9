#include "screen_context/ocr_models/ocr_model_descriptor.h"

#include <system_error>

#include "bindings/json/json_writer.h"
#include "models/service_endpoints.h"
#include "screen_context/ocr_models/ocr_dependency_probe.h"
#include "screen_context/ocr_models/ocr_model_files.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;

OcrModelDescriptor entry_texts(const OcrCatalogEntry& entry,
                               const std::optional<std::string>& selected_id) {
    return {.id = std::string(entry.id),
            .title = std::string(entry.title),
            .vendor = std::string(entry.vendor),
            .description = std::string(entry.description),
            .source_kind = entry.source_kind,
            .backend = entry.backend,
            .size_hint_label = std::string(entry.size_hint_label),
            .languages_label = std::string(entry.languages_label),
            .selected = selected_id == entry.id,
            .hf_repo_id = std::string(entry.hf_repo_id),
            .license_label = std::string(entry.license_label),
            .upstream_url = std::string(entry.upstream_url),
            .hf_repo_url = models::hugging_face_base_url() + "/" + std::string(entry.hf_repo_id)};
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

OcrModelDescriptor describe_ocr_model(OcrModelsHost& host, const OcrCatalogEntry& entry,
                                      const std::optional<std::string>& selected_id) {
    OcrModelDescriptor descriptor = entry_texts(entry, selected_id);
    const auto folder = ocr_model_dir(host, entry);
    if (!folder) {
        return descriptor;
    }
    const auto resolved = host.resolve_model_path(*folder);
    const fs::path path = resolved ? resolved->first : *folder;
    descriptor.installed = path_exists(path) && dir_has_entries(path);
    descriptor.runnable =
        descriptor.installed && ocr_model_runnable(host.runtime_places(), entry.backend, path);
    if (descriptor.installed && resolved) {
        descriptor.storage_location = resolved->second ? models::ModelStorageLocation::External
                                                       : models::ModelStorageLocation::Local;
    }
    descriptor.install_path = display_path(path);
    return descriptor;
}

std::expected<OcrModelCatalog, std::string> build_ocr_model_catalog(OcrModelsHost& host) {
    const auto root = host.ocr_models_dir();
    if (!root) {
        return std::unexpected("Failed to resolve OCR install root: " + root.error());
    }
    const auto selected_id = settings::field::screen_context_ocr_neural_model_id(host.settings());
    OcrModelCatalog catalog{.install_root = display_path(*root), .models = {}};
    for (const OcrCatalogEntry& entry : ocr_catalog()) {
        catalog.models.push_back(describe_ocr_model(host, entry, selected_id));
    }
    return catalog;
}

// The records hold no path, so writing cannot fail.
nlohmann::ordered_json ocr_model_descriptor_json(const OcrModelDescriptor& descriptor) {
    return *bindings::write_json_value(descriptor);
}

nlohmann::ordered_json ocr_model_catalog_json(const OcrModelCatalog& catalog) {
    return *bindings::write_json_value(catalog);
}

}  // namespace wim_dax::screen_context::ocr_models
