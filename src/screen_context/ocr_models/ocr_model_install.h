#pragma once

// Installing a model from a folder the user picks, and removing an installed model.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_model_descriptor.h"
#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

inline constexpr std::string_view kPickFolderOutsideInstall =
    "Pick a folder outside the model's install folder.";

// Copies a file, or a folder tree without the entries whose names begin with "."; links inside
// the tree are skipped, so that a cycle or a foreign tree is never followed. The bytes copied.
std::expected<std::uint64_t, std::string> copy_dir_recursive(
    const std::filesystem::path& source, const std::filesystem::path& destination);

// Checks the picked folder and the entry's required files, replaces the install folder with a
// copy of it, refreshes the active model when the entry is selected, and describes the entry.
// A folder that is the install folder, lies inside it or holds it is refused before anything
// is removed.
std::expected<OcrModelDescriptor, std::string> import_ocr_model_folder(
    OcrModelsHost& host, const OcrCatalogEntry& entry, const std::filesystem::path& source);

// Removes the local install folder (a missing one is no error); a removed selection is cleared
// and the runtime stopped. Describes the entry with the selection as it then stands.
std::expected<OcrModelDescriptor, std::string> remove_ocr_model(OcrModelsHost& host,
                                                                std::string_view id);

}  // namespace wim_dax::screen_context::ocr_models
