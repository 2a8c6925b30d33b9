/*
 * Turns a caller's locale identifier, or the environment's, into a plain tag and decides whether
 * it can be served: English passes at once, another language needs an installed speech asset that
 * is ready for it.
 */
#include "platform/native_bridge/speech_locale.h"

#include <cstdlib>

#include "platform/native_bridge/speech_asset.h"

namespace wim_dax::platform::native_bridge {
namespace {

std::string current_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to the empty string counts as unset, and the next name is tried.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

bool is_english_locale(std::string_view identifier) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (identifier.size() < 2 || lower(identifier[0]) != 'e' || lower(identifier[1]) != 'n') {
        return false;
    }
    // The language part must end here: "en_GB" passes, "eng" does not.
    return identifier.size() == 2 || identifier[2] == '-' || identifier[2] == '_';
}

std::string requested_locale(const char* identifier) {
    std::string locale =
        identifier != nullptr && *identifier != '\0' ? identifier : current_locale();
    // Without either mark the whole string is kept. "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8"
    // becomes "C", which the test below turns into "en-US".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return "en-US";
    }
    return locale;
}

std::expected<std::string, std::string> resolve_supported_locale(const char* identifier) {
    std::string locale = requested_locale(identifier);
    if (!is_english_locale(locale) && !speech_asset_for(locale)) {
        return std::unexpected("Apple SpeechAnalyzer does not support locale " + locale + ".");
    }
    return locale;
}

}  // namespace wim_dax::platform::native_bridge
