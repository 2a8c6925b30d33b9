#include "screen_context/ocr_models/ocr_model_migration.h"

#include <cstdlib>
#include <system_error>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "screen_context/ocr_models/ocr_model_files.h"
#include "screen_context/ocr_models/ocr_model_install.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using ocr_runtime::is_folder;

constexpr std::string_view kLogTarget = "screen_context::ocr_models";

std::optional<fs::path> migration_source(OcrModelsHost& host) {
    const char* root = std::getenv("WIMDAX_OCR_SOURCE_ROOT");
    if (root != nullptr && text::is_valid_utf8(root) && !text::trim(root).empty()) {
        return fs::path(root);
    }
    return host.legacy_models_root();
}

void migrate_entry(OcrModelsHost& host, const OcrCatalogEntry& entry, const fs::path& source) {
    const auto folder = ocr_model_dir(host, entry);
    if (!folder) {
        log::warn(kLogTarget, "Skipping OCR migration for '{}': {}", entry.id, folder.error());
        return;
    }
    if (dir_has_entries(*folder)) {
        return;
    }
    const fs::path candidate = source / entry.source_dir_name;
    if (!is_folder(candidate)) {
        return;
    }
    if (auto imported = import_ocr_model_folder(host, entry, candidate); !imported) {
        log::warn(kLogTarget, "Auto-migration failed for OCR model '{}': {}", entry.id,
                  imported.error());
        return;
    }
    log::info(kLogTarget, "Auto-migrated OCR model '{}' from staging dir into managed store",
              entry.id);
}

}  // namespace

void migrate_ocr_models(OcrModelsHost& host) {
    const auto source = migration_source(host);
    std::error_code error;
    if (!source || !fs::exists(*source, error)) {
        return;
    }
    for (const OcrCatalogEntry& entry : ocr_catalog()) {
        migrate_entry(host, entry, *source);
    }
}

}  // namespace wim_dax::screen_context::ocr_models
