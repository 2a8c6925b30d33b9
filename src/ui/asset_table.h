#pragma once

// The pages the application's windows show, built into the program: one Brotli-compressed
// entry per served path, sorted by path, with the hash sources of the scripts among them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::ui {

struct EmbeddedAsset {
    std::string_view path;        // begins with "/"
    std::string_view compressed;  // the file, Brotli-compressed
    std::size_t size = 0;         // of the file
};

struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;  // of the page's inline scripts
};

struct EmbeddedAssetTable {
    std::span<const EmbeddedAsset> assets;  // sorted by path, bytewise
    // "'sha256-...'" of every script's uncompressed bytes.
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

// In the pages, where a fresh nonce goes into each answer.
inline constexpr std::string_view kStyleNoncePlaceholder = "__WIM_DAX_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__WIM_DAX_SCRIPT_NONCE__";

// The application's own pages (generated from the page folder when the program is built).
const EmbeddedAssetTable& embedded_asset_table();

// The entry whose path is exactly `path`, or null.
const EmbeddedAsset* embedded_entry(const EmbeddedAssetTable& table, std::string_view path);

// The entry's file; none when its content is not one complete Brotli stream of its size.
std::optional<std::string> decompressed(const EmbeddedAsset& entry);

// The decompressed entry whose path is exactly `path`; none when there is none or it does not
// decompress.
std::optional<std::string> find_embedded_asset(const EmbeddedAssetTable& table,
                                               std::string_view path);
std::optional<std::string> find_embedded_asset(std::string_view path);

// The recorded hashes of the inline scripts of `page`; empty when none are recorded.
std::span<const std::string_view> embedded_page_hashes(const EmbeddedAssetTable& table,
                                                       std::string_view page);

}  // namespace wim_dax::ui
