#pragma once

// The web views reach our loopback asset server directly: where the environment names a
// proxy, a context's pages use it for every other host, as the system's resolver would.

typedef struct _WebKitWebContext WebKitWebContext;

namespace wim_dax::gtk {

// Main thread (checked builds stop at a call from another), before the context's first page
// loads.
void keep_loopback_direct(WebKitWebContext* context);

}  // namespace wim_dax::gtk
