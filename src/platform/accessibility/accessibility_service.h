#pragma once

// The accessibility service program: AT-SPI read in a process of its own, asked over a pipe.
// libatspi shares one bus connection with GTK's own accessibility bridge inside a process,
// and neither side is safe against the other's threads, so the application never loads both.
//
// One request or answer per line, each a JSON object with the request's "id". Requests are
// answered as they finish, not in order, so that a waiting observer holds up nothing else.

#include <filesystem>

#include "platform/accessibility/accessibility.h"

namespace wim_dax::accessibility {

// Answers the requests read from `in` on `out` until `in` ends, through `accessibility`.
void serve_accessibility(int in, int out, Accessibility& accessibility);

// The service program installed beside the running program.
std::filesystem::path default_accessibility_service();

}  // namespace wim_dax::accessibility
