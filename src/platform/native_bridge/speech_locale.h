#pragma once

// The locales the built-in recogniser serves: English ones with the US English model, and those
// of its speech asset once that is ready.

#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::platform::native_bridge {

// "en", "en-US", "en_GB", "EN" and the like.
bool is_english_locale(std::string_view identifier);

// The identifier given, or for null or empty the current locale (LC_ALL, LC_MESSAGES, LANG;
// unset, "C" and "POSIX" are "en-US"), without codeset or modifier.
std::string requested_locale(const char* identifier);

// The supported locale for the identifier (English, or the speech asset's); the
// unsupported-locale sentence otherwise.
std::expected<std::string, std::string> resolve_supported_locale(const char* identifier);

}  // namespace wim_dax::platform::native_bridge
