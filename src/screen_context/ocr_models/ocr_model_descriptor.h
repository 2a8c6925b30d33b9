#pragma once

// What the pages and the local API see of each catalogue entry: its texts, where it is
// installed, whether it is selected and whether it can run.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/model_info.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

struct OcrModelDescriptor {
    std::string id;
    std::string title;
    std::string vendor;
    std::string description;
    OcrCatalogSourceKind source_kind = OcrCatalogSourceKind::LocalDirectory;
    OcrBackendKind backend = OcrBackendKind::TransformersVl;
    std::string size_hint_label;
    std::string languages_label;
    bool installed = false;
    std::optional<models::ModelStorageLocation> storage_location;
    std::optional<std::string> install_path;  // none only when the folder cannot be resolved
    bool selected = false;
    bool runnable = false;
    std::string hf_repo_id;
    std::string license_label;
    std::string upstream_url;
    std::string hf_repo_url;
};

struct OcrModelCatalog {
    std::string install_root;
    std::vector<OcrModelDescriptor> models;  // catalogue order
};

// Never fails: a folder that cannot be resolved shows as not installed.
OcrModelDescriptor describe_ocr_model(OcrModelsHost& host, const OcrCatalogEntry& entry,
                                      const std::optional<std::string>& selected_id);

// "Failed to resolve OCR install root: {}" when the models folder cannot be resolved.
std::expected<OcrModelCatalog, std::string> build_ocr_model_catalog(OcrModelsHost& host);

// The keys in declaration order.
nlohmann::ordered_json ocr_model_descriptor_json(const OcrModelDescriptor& descriptor);
nlohmann::ordered_json ocr_model_catalog_json(const OcrModelCatalog& catalog);

}  // namespace wim_dax::screen_context::ocr_models
