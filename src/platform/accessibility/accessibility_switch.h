#pragma once

// The session's accessibility switch (IsEnabled of org.a11y.Status on the accessibility bus
// launcher). Desktops turn it on for assistive technologies; Chromium and Firefox read it when
// they start, and only a browser started while it is on shows its pages to other programs.

#include <expected>
#include <string>

namespace wim_dax::accessibility {

// Turns the switch on when it is off: true when it was off. Fails with a sentence when the
// session bus or its launcher does not answer.
std::expected<bool, std::string> turn_on_desktop_accessibility();

}  // namespace wim_dax::accessibility
