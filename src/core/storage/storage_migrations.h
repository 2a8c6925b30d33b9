#pragma once

// Copies (and for loose recognition models, moves) what older releases kept elsewhere into
// the current layout. Targets that exist are never touched, so every run after the first does
// nothing.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::core {

// Copies one file or one folder tree; a missing source or an existing target does nothing.
std::expected<void, std::string> migrate_legacy_path(const std::filesystem::path& source,
                                                     const std::filesystem::path& target,
                                                     std::string_view label);

std::expected<void, std::string> migrate_legacy_stt_assets();
std::expected<void, std::string> migrate_legacy_llm_assets();
std::expected<void, std::string> migrate_legacy_home_models();
std::expected<void, std::string> migrate_stable_audio3_runtime();

}  // namespace wim_dax::core
