#pragma once

// The address of the page in a browser's window, read through the accessibility service
// program, which starts at the first use.

#include <chrono>
#include <string>
#include <string_view>

namespace wim_dax::platform::native_bridge {

// Starts the service and its connection to the accessibility bus ahead of the first read, so
// that the first read fits its time.
void prepare_browser_page_address();

// The address in a window of the browser `bundle_id`: its X11 windows tell its process; a
// browser without any (a Wayland client) is looked for in the active window. Empty when no
// address is read within `limit`.
std::string read_browser_page_address(std::string_view bundle_id, std::chrono::milliseconds limit);

}  // namespace wim_dax::platform::native_bridge
