#pragma once

// The tray menu built from the tray state: what the platform renders and tests read without a
// display.

#include "platform/tray/tray_host.h"
#include "tray/tray_i18n.h"
#include "tray/tray_state.h"

namespace wim_dax::tray {

// The menu of `state` in layout order: 12 entries while idle, 7 otherwise.
platform::tray::TrayMenuModel build_tray_menu(TrayIconState state, const TrayLabels& labels,
                                              bool meeting_recording);

}  // namespace wim_dax::tray
