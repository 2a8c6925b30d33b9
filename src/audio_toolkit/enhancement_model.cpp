/*
 * Turns the settings' model text into a denoiser choice and back. live_enhancement_model builds on
 * the parser and adds the on/off switch and the fallback, so with enhancement on it yields a model
 * whatever the text says.
 */
#include "audio_toolkit/enhancement_model.h"

#include <array>
#include <string>
#include <utility>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::enhancer";

constexpr std::array<std::pair<std::string_view, EnhancementModel>, 5> kNames{{
    {"rnnoise", EnhancementModel::Rnnoise},
    {"speexdsp", EnhancementModel::Rnnoise},
    {"spectral", EnhancementModel::Spectral},
    {"spectral-subtraction", EnhancementModel::Spectral},
    {"spectral_subtraction", EnhancementModel::Spectral},
}};

}  // namespace

std::string_view enhancement_model_name(EnhancementModel model) {
    // Aliases do not survive a round trip: "speexdsp" parses to Rnnoise, which is named "rnnoise".
    return model == EnhancementModel::Spectral ? "spectral" : "rnnoise";
}

std::optional<EnhancementModel> parse_audio_enhancement_model(std::string_view text) {
    // The table holds lower-case names only, so " SpeexDSP " must become "speexdsp" before the
    // exact comparison.
    const std::string key = text::to_lower_ascii(text::trim_ascii(text));
    for (const auto& [name, model] : kNames) {
        if (key == name) {
            return model;
        }
    }
    return std::nullopt;
}

std::optional<EnhancementModel> live_enhancement_model(bool enabled, std::string_view name) {
    if (!enabled) {
        return std::nullopt;
    }
    if (auto model = parse_audio_enhancement_model(name)) {
        return model;
    }
    // A blank name counts as not set and takes the fallback silently; only other unknown text is
    // worth a warning.
    if (!text::trim_ascii(name).empty()) {
        log::warn(kLog,
                  "Unsupported audio enhancement model '{}'; falling back to speexdsp's denoiser",
                  name);
    }
    return EnhancementModel::Rnnoise;
}

}  // namespace wim_dax::audio_toolkit
