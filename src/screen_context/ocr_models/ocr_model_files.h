#pragma once

// Where each model is installed and which files make an install folder usable for its backend.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

// `models/ocr/<id>`, or for an mlx_vl entry `models/ocr/<owner>/<name>` of its repository;
// "Failed to resolve OCR model dir: {}" when the models folder cannot be resolved.
std::expected<std::filesystem::path, std::string> ocr_model_dir(OcrModelsHost& host,
                                                                const OcrCatalogEntry& entry);

struct EntryFolder {
    const OcrCatalogEntry* entry = nullptr;
    std::filesystem::path folder;
};

// The entry of a catalogue id with its install folder, or the lookup's or the folder's error.
std::expected<EntryFolder, std::string> find_entry_with_dir(OcrModelsHost& host,
                                                            std::string_view id);

// The folder can be listed and holds at least one entry.
bool dir_has_entries(const std::filesystem::path& path);

// The folder itself, else its "tessdata_best", else its "tessdata", the first holding a
// .traineddata file.
std::optional<std::filesystem::path> find_tessdata_dir(const std::filesystem::path& folder);

// The backend's files are in the folder (no dependency check).
bool ocr_model_files_present(OcrBackendKind backend, const std::filesystem::path& folder);

// A path as display text, invalid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace wim_dax::screen_context::ocr_models
