#pragma once

// The pages the application's windows show, built into the program: one entry per served path.

#include <optional>
#include <span>
#include <string_view>

namespace wim_dax::ui {

struct EmbeddedAsset {
    std::string_view path;  // begins with "/"
    std::string_view content;
};

// In the pages, where a fresh nonce goes into each answer.
inline constexpr std::string_view kStyleNoncePlaceholder = "__WIM_DAX_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__WIM_DAX_SCRIPT_NONCE__";

std::span<const EmbeddedAsset> embedded_assets();

// The entry whose path is exactly `path`.
std::optional<std::string_view> find_embedded_asset(std::string_view path);

}  // namespace wim_dax::ui
