#pragma once

// Finding the answer to one request of a window: the path rules, the fallbacks to the main
// page, the content type and, for pages, fresh nonces and their security policy.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/asset_table.h"

namespace wim_dax::ui {

struct ResolvedAsset {
    std::string body;
    std::string mime_type;
    std::optional<std::string> content_policy;  // pages only
};

struct AssetResolver {
    std::string content_policy;              // the configured policy of the pages
    std::vector<std::string> script_hashes;  // added to script-src of every page
    const EmbeddedAssetTable* assets = &embedded_asset_table();
};

// The resolver of the pages of `assets`, whose script hashes go into every page's policy.
AssetResolver asset_resolver_for(std::string content_policy, const EmbeddedAssetTable& assets);

// The table key of a request target: cut at "?" or "#", one trailing "/" dropped,
// percent-decoded, "/" + "index.html" when empty.
std::string asset_key(std::string_view target);

// The content type of `content` served for `requested_path`: recognised content first (never
// for ".svg"), the extension otherwise.
std::string asset_mime_type(std::string_view requested_path, std::string_view content);

// The answer for `target`: the exact entry, then "{path}.html", "{path}/index.html" and the
// main page. None when nothing is found.
std::optional<ResolvedAsset> resolve_asset(const AssetResolver& resolver, std::string_view target);

}  // namespace wim_dax::ui
