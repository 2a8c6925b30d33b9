#include "settings/settings_enums.h"

#include "platform/text/unicode_case.h"

namespace wim_dax::settings {

std::expected<LogLevel, std::string> log_level_from_name(std::string_view name) {
    // Lower-casing by ASCII decides the same matches as full Unicode lower-casing here: no
    // character outside ASCII lowers to a letter of these names.
    const std::string lowered = text::to_lower_ascii(name);
    const auto& names = EnumNames<LogLevel>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == lowered) {
            return static_cast<LogLevel>(i);
        }
    }
    return std::unexpected(json::unknown_variant_message(name, names));
}

}  // namespace wim_dax::settings
