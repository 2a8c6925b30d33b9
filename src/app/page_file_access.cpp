/*
 * Compiles the authority's "fs" grant into the path scope that limits the pages' file reads, with
 * the folder variables replaced by this run's folders.
 */
#include "app/page_file_access.h"

#include "core/storage/storage_paths.h"
#include "platform/file_access/scoped_file_access.h"
#include "platform/log/log.h"

namespace wim_dax::app {

std::shared_ptr<file_access::FileAccess> scoped_page_file_access(
    const shell::CommandAuthority& authority) {
    std::map<std::string, std::filesystem::path, std::less<>> folders;
    // A folder that cannot be determined leaves its variable out of the map.
    if (const auto data = core::app_data_dir()) {
        folders["$APPDATA"] = *data;
    }
    if (const auto resources = core::resource_dir()) {
        folders["$RESOURCE"] = *resources;
    }
    const auto table = authority.table();
    const auto granted = table.global_scopes.find("fs");
    // Stands in when there is no "fs" grant, giving empty allow and deny lists. It is a named
    // local because scope may refer to it until the compilation below is done.
    const shell::ScopeGrant none;
    const auto& scope = granted == table.global_scopes.end() ? none : granted->second;
    auto compiled =
        file_access::PathScope::create(shell::scope_strings(scope.allow, "path"),
                                       shell::scope_strings(scope.deny, "path"), folders);
    if (!compiled) {
        log::warn("fs", "Pages cannot read files: {}", compiled.error());
        return std::make_shared<file_access::HeadlessFileAccess>();
    }
    return std::make_shared<file_access::ScopedFileAccess>(std::move(*compiled));
}

}  // namespace wim_dax::app
