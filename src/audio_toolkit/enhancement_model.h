#pragma once

// The enhancement model names of the settings (`audio_enhancement_model`) and the live choice
// made from them with `audio_enhancement_enabled`.

#include <optional>
#include <string_view>

namespace wim_dax::audio_toolkit {

enum class EnhancementModel { Rnnoise, Spectral };

// "rnnoise" or "spectral".
std::string_view enhancement_model_name(EnhancementModel model);

// Trimmed and ASCII lower-cased: "rnnoise" and "speexdsp" (the denoiser in use) are Rnnoise;
// "spectral", "spectral-subtraction" and "spectral_subtraction" are Spectral; anything else is
// none.
std::optional<EnhancementModel> parse_audio_enhancement_model(std::string_view text);

// None when disabled; an unknown name falls back to Rnnoise with a warning.
std::optional<EnhancementModel> live_enhancement_model(bool enabled, std::string_view name);

}  // namespace wim_dax::audio_toolkit
