#pragma once

// Addresses on the local speech runtime.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::tts {

inline constexpr std::string_view kDefaultSpeechRuntimeUrl =
    "http://127.0.0.1:8008/v1/audio/speech";

// WIM_DAX_TTS_SIDECAR_URL when set and UTF-8 (verbatim, also when empty), else the default.
std::string speech_endpoint_url();

// The runtime's root (WIM_DAX_TTS_SIDECAR_URL when set and UTF-8, else the default speech
// endpoint, with path "/" and no query or fragment) for "/", else that root joined with `path`.
// None when the base or the join does not parse.
std::optional<std::string> speech_runtime_url(std::string_view path);

// With local privacy mode on, the runtime must be on this machine: "Local privacy mode requires
// a localhost TTS sidecar URL." otherwise.
std::expected<void, std::string> check_sidecar_url_privacy(bool local_privacy_mode);

}  // namespace wim_dax::tts
