#pragma once

// The last state given to the tray, kept even while there is no tray.

#include "actions/dictation/dictation_layers.h"

namespace wim_dax::tray {

using TrayIconState = actions::dictation::TrayState;

void store_tray_state(TrayIconState state);
TrayIconState load_tray_state();

}  // namespace wim_dax::tray
