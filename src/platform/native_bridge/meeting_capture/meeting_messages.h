/*
 * Fixed texts for failures that the capture detects itself; errors from the sound server are
 * passed on in its own words.
 */
#pragma once

// The texts a meeting capture reports in its status.

#include <string_view>

namespace wim_dax::platform::native_bridge {

inline constexpr std::string_view kApplicationClosedAtStart =
    "The selected application closed. Choose an audio source again.";
// Used at the start, when a non-empty microphone id matches no source.
inline constexpr std::string_view kMicrophoneDisconnected =
    "The selected microphone disconnected. Choose a microphone again.";
// Used only once the state is "recording".
inline constexpr std::string_view kSourceApplicationClosed =
    "The selected source application closed. Captured audio was preserved.";
inline constexpr std::string_view kGoingToSleep =
    "Recording stopped because the computer is going to sleep. Captured audio is recoverable.";

}  // namespace wim_dax::platform::native_bridge
