#pragma once

// Showing the recording overlay in a state, and its fade-out and hide.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "actions/dictation/dictation_app.h"

namespace wim_dax::actions::dictation {

// Every overlay show and hide increments it; a delayed hide acts only while it is unchanged.
std::atomic<std::uint64_t>& overlay_generation();

// Posts the show to the main thread: "show-overlay" {state, style, mode} to the overlay, unless
// `overlay_position` is none or the overlay cannot be made.
void show_overlay_state(const DictationApp& app, std::string_view state, std::string_view mode);

// Waits, in short sleeps of up to ten seconds in all, until the overlay is on the screen with
// its page's drawing, since a busy machine may still be loading or drawing it; false as soon as
// `unchanged` no longer holds.
bool wait_for_overlay_page(const std::function<bool()>& shown,
                           const std::function<bool()>& unchanged,
                           const std::function<void(std::chrono::milliseconds)>& sleep);

// Posts a show in `state` that hides again `hold` after the page has drawn it, unless the
// overlay was shown or hidden meanwhile (a dictation that starts keeps it).
void show_overlay_notice(const DictationApp& app, std::string_view state,
                         std::chrono::milliseconds hold);

// Posts a one-line notice on the overlay to the main thread; it goes again by itself.
void show_overlay_text_notice(const DictationApp& app, std::string text);

// Posts the hide task to the main thread.
void hide_recording_overlay(const DictationApp& app);

// The hide task itself (main thread): "hide-overlay", then the window is hidden 300 ms later.
void run_overlay_hide_task(const DictationApp& app);

}  // namespace wim_dax::actions::dictation
