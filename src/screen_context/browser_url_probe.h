#pragma once

// The address of the front browser tab, read through the browser bridge on the main thread for
// a caller that waits on the other half of the channel.

#include <functional>
#include <string>

#include "text_rules/frontmost_url.h"

namespace wim_dax::screen_context {

// The bridge's call: a malloc'ed address, or null when it has none.
using BrowserUrlBridge = std::function<char*(const char* bundle_id)>;

// Sends the bridge's answer for the bundle id, trimmed, with invalid UTF-8 replaced; none when
// the id holds a NUL (the bridge is not asked), or the answer is null or blank. Always sends,
// whether or not anyone still waits.
void probe_browser_url_on_main_thread(const std::string& bundle_id,
                                      const text_rules::BrowserUrlSender& sender,
                                      const BrowserUrlBridge& bridge);

}  // namespace wim_dax::screen_context
