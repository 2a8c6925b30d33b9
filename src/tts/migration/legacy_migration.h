#pragma once

// Copying the speech assets that older versions kept under `~/Apps/Models` into the speech
// store. Sources are never changed, and an asset already in the store is never overwritten.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::tts {

// Nothing when the source is missing or the destination exists; else the copy, logged.
std::expected<void, std::string> migrate_legacy_entry(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination,
                                                      std::string_view label);

// The folders "TTS" and "MLX", the MLX model folders and the runtime models' old folders of
// `legacy_root`, in that order; the first failure ends the run.
std::expected<void, std::string> migrate_legacy_tts_assets(const std::filesystem::path& legacy_root,
                                                           const std::filesystem::path& store);

}  // namespace wim_dax::tts
