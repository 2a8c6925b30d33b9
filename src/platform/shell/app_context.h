#pragma once

// The record the shell is built from: the configuration, the package identity, the pages, the
// window icon and the command authority, all from data fixed in the program.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/shell/app_config.h"
#include "platform/shell/command_authority.h"
#include "platform/shell/semantic_version.h"

namespace wim_dax::ui {
struct EmbeddedAssetTable;
}  // namespace wim_dax::ui

namespace wim_dax::shell {

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view module_name;
};

struct AppContext {
    AppConfig config;
    PackageIdentity package;
    const ui::EmbeddedAssetTable* pages = nullptr;   // the embedded pages with their script hashes
    std::span<const unsigned char> window_icon_png;  // 32 x 32 RGBA, the windows' default
    // Shared so that the record moves whole; the authority itself never moves.
    std::shared_ptr<CommandAuthority> authority = std::make_shared<CommandAuthority>();
};

}  // namespace wim_dax::shell
