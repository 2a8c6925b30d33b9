#include "settings/settings_enums.h"

#include "settings/unicode_text.h"

namespace wim_dax::settings {

std::string unknown_variant_message(std::string_view name,
                                    std::span<const std::string_view> names) {
    std::string message = "unknown variant `" + std::string(name) + "`, expected ";
    if (names.size() == 2) {
        return message + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    }
    if (names.size() > 2) {
        message += "one of ";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        message += (i == 0 ? "`" : ", `") + std::string(names[i]) + "`";
    }
    return message;
}

std::expected<LogLevel, std::string> log_level_from_name(std::string_view name) {
    // Lower-casing by ASCII decides the same matches as full Unicode lower-casing here: no
    // character outside ASCII lowers to a letter of these names.
    const std::string lowered = to_lower_ascii(name);
    const auto& names = EnumNames<LogLevel>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == lowered) {
            return static_cast<LogLevel>(i);
        }
    }
    return std::unexpected(unknown_variant_message(name, names));
}

}  // namespace wim_dax::settings
