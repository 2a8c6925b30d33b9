#pragma once

// The application's 32 x 32 RGBA icon (icons/32x32.png), built into the program.

#include <span>

namespace wim_dax::manifest {

std::span<const unsigned char> window_icon_png();

}  // namespace wim_dax::manifest
