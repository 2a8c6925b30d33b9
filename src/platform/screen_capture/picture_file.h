#pragma once

// A picture file (PNG, JPEG, PNM...) read into the packed BGRA of a screen capture.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::screen_capture {

std::expected<ScreenBitmap, std::string> read_picture_file(const std::filesystem::path& path);

}  // namespace wim_dax::platform::screen_capture
