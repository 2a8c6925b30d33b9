#pragma once

// The pages' file reads within the fs scope the authority grants, `$APPDATA` the data folder
// and `$RESOURCE` the resource folder.

#include <memory>

#include "platform/file_access/file_access.h"
#include "platform/shell/command_authority.h"

namespace wim_dax::app {

// A scope that does not compile is logged and allows no read.
std::shared_ptr<file_access::FileAccess> scoped_page_file_access(
    const shell::CommandAuthority& authority);

}  // namespace wim_dax::app
