#pragma once

// The twelve downloadable OCR models the application knows, in catalogue order.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "screen_context/active_ocr_model.h"

namespace wim_dax::screen_context::ocr_models {

enum class OcrCatalogSourceKind { LocalDirectory, HuggingFace };

struct OcrCatalogEntry {
    std::string_view id;
    std::string_view title;
    std::string_view vendor;
    std::string_view description;
    // The model's folder in the start-up migration's source folder.
    std::string_view source_dir_name;
    // Relative names an imported folder must hold.
    std::span<const std::string_view> required_files;
    std::string_view size_hint_label;
    std::string_view languages_label;
    std::string_view license_label;
    std::string_view upstream_url;
    std::string_view hf_repo_id;
    OcrBackendKind backend = OcrBackendKind::TransformersVl;
    OcrCatalogSourceKind source_kind = OcrCatalogSourceKind::LocalDirectory;
};

std::span<const OcrCatalogEntry> ocr_catalog();

// "Unknown OCR catalog id: '{id}'."
std::string unknown_ocr_catalog_id(std::string_view id);

// The entry whose id equals `id` byte for byte.
std::expected<const OcrCatalogEntry*, std::string> find_ocr_catalog_entry(std::string_view id);

}  // namespace wim_dax::screen_context::ocr_models
