#include "audio_toolkit/enhancement_model.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::enhancer";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered;
}

constexpr std::array<std::pair<std::string_view, EnhancementModel>, 5> kNames{{
    {"rnnoise", EnhancementModel::Rnnoise},
    {"speexdsp", EnhancementModel::Rnnoise},
    {"spectral", EnhancementModel::Spectral},
    {"spectral-subtraction", EnhancementModel::Spectral},
    {"spectral_subtraction", EnhancementModel::Spectral},
}};

}  // namespace

std::string_view enhancement_model_name(EnhancementModel model) {
    return model == EnhancementModel::Spectral ? "spectral" : "rnnoise";
}

std::optional<EnhancementModel> parse_audio_enhancement_model(std::string_view text) {
    const std::string key = ascii_lower(trim(text));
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
    if (!trim(name).empty()) {
        log::warn(kLog, "Unsupported audio enhancement model '{}'; falling back to rnnoise", name);
    }
    return EnhancementModel::Rnnoise;
}

}  // namespace wim_dax::audio_toolkit
