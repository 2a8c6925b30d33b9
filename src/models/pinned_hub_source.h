#pragma once

// Built-in rows whose files come one by one from a public hub repository at a fixed commit, each
// file with its length and SHA-256, saved under the name the row's engine opens.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::models {

struct PinnedHubFile {
    std::string_view path;      // in the repository
    std::string_view saved_as;  // in the model folder
    std::uint64_t size;
    std::string_view sha256;
};

struct PinnedHubSource {
    std::string_view model_id;
    std::string_view repo_id;
    std::string_view revision;  // a commit id, never a branch
    std::span<const PinnedHubFile> files;
};

// Every pinned row, in catalogue order.
std::span<const PinnedHubSource> pinned_hub_sources();

// The pinned source of a row; none for the other rows.
const PinnedHubSource* pinned_hub_source(std::string_view model_id);

// The repository's page at the pinned commit, for the row's address.
std::string pinned_hub_page_url(const PinnedHubSource& source);

}  // namespace wim_dax::models
