#pragma once

// Into which application a dictation goes, and the address of a browser's front tab.

#include <optional>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_app.h"
#include "platform/front_app/front_app.h"

namespace wim_dax::actions::dictation {

using platform::front_app::kOwnAppName;
using platform::front_app::kOwnBundleId;

// The front application; when it cannot be read, this application itself when one of its
// windows (not the overlay) has the focus.
std::optional<ActiveAppContext> detect_front_application(const DictationApp& app);

// The address for the trimmed bundle id, asked on the main thread; none after 500 ms.
std::optional<std::string> frontmost_browser_url(const DictationApp& app,
                                                 std::string_view bundle_id);

}  // namespace wim_dax::actions::dictation
