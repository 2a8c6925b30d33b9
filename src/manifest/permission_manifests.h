#pragma once

#include "platform/shell/permission_manifest.h"

namespace wim_dax::manifest {

// The application's own manifest, "app-commands" holding every command of the router, and the
// shell plugins' manifests with the permissions the capabilities grant.
shell::PermissionManifests permission_manifests();

}  // namespace wim_dax::manifest
