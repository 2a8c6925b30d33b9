#pragma once

// The tray menu as data: what the platform renders and tests read without a display.

#include <string>
#include <vector>

#include "tray/tray_i18n.h"
#include "tray/tray_state.h"

namespace wim_dax::tray {

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string label;
    std::string accelerator;  // "Ctrl+Q"; empty for none
    bool enabled = true;
    bool separator = false;
    bool operator==(const TrayMenuEntry&) const = default;
};

using TrayMenuModel = std::vector<TrayMenuEntry>;

// The menu of `state` in layout order: 12 entries while idle, 7 otherwise.
TrayMenuModel build_tray_menu(TrayIconState state, const TrayLabels& labels,
                              bool meeting_recording);

}  // namespace wim_dax::tray
