#include "tts/engines/engine_numbers.h"

#include <array>
#include <charconv>

namespace wim_dax::tts {

std::optional<double> override_number(const settings::TtsVoiceTuningSettings& tuning,
                                      std::string_view key) {
    const auto found = tuning.advanced_overrides.find(std::string(key));
    if (found == tuning.advanced_overrides.end()) {
        return std::nullopt;
    }
    const auto* number = std::get_if<float>(&found->second.value);
    if (number == nullptr) {
        return std::nullopt;
    }
    return *number;
}

std::string shortest_float_text(double value) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            static_cast<float>(value), std::chars_format::fixed);
    if (error != std::errc()) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

}  // namespace wim_dax::tts
