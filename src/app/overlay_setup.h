#pragma once

// The recording overlay of a desktop run: its window on the GTK host, its level and text
// events, and its creation shortly after start, before the first dictation.

#include "platform/shell/app.h"

namespace wim_dax::app {

// Registers the overlay and its events as shared state; nothing without a desktop.
void register_recording_overlay(const shell::AppHandle& app, const std::string& page_url);

// Main thread: builds the overlay window hidden unless `overlay_position` is none.
void create_registered_overlay(const shell::AppHandle& app);

}  // namespace wim_dax::app
