/*
 * Converts to UTF-16 and back through ICU; malformed bytes become U+FFFD, and the byte length can
 * change.
 */
#include "llm/ollama/unicode_lower.h"

#include <unicode/unistr.h>

namespace wim_dax::llm::ollama {

std::string unicode_lower(std::string_view text) {
    std::string lowered;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower()
        .toUTF8String(lowered);
    return lowered;
}

}  // namespace wim_dax::llm::ollama
