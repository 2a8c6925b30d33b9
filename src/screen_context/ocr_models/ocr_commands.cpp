#include "screen_context/ocr_models/ocr_commands.h"

#include "platform/text/trim.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_model_install.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "screen_context/ocr_models/ocr_runtime_install.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

std::expected<OcrModelDescriptor, std::string> finish_ocr_entry(OcrModelsHost& host,
                                                                const OcrCatalogEntry& entry) {
    if (entry.backend != OcrBackendKind::TessdataPack) {
        if (auto root = ensure_ocr_runtime(host, entry.id); !root) {
            return std::unexpected(root.error());
        }
        ocr_runtime::stop_ocr_runtime();
    }
    const auto settings = settings::read_copy(host.settings());
    const auto& selected = settings::field::screen_context_ocr_neural_model_id(*settings);
    if (selected && *selected == entry.id) {
        (void)refresh_active_ocr_model(host, *settings);
    }
    return describe_ocr_model(host, entry, selected);
}

}  // namespace

std::expected<OcrModelDescriptor, std::string> prepare_ocr_runtime(OcrModelsHost& host,
                                                                   std::string_view catalog_id) {
    const auto entry = find_ocr_catalog_entry(catalog_id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    return finish_ocr_entry(host, **entry);
}

std::expected<OcrModelDescriptor, std::string> import_ocr_model_from_disk(
    OcrModelsHost& host, std::string_view catalog_id, std::string_view source_dir) {
    const auto entry = find_ocr_catalog_entry(catalog_id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    const std::string_view folder = text::trim(source_dir);
    if (folder.empty()) {
        return std::unexpected(std::string(kPickModelFolder));
    }
    if (auto imported = import_ocr_model_folder(host, **entry, std::filesystem::path(folder));
        !imported) {
        return std::unexpected(imported.error());
    }
    return finish_ocr_entry(host, **entry);
}

}  // namespace wim_dax::screen_context::ocr_models
