#include "platform/text/unicode_case.h"

#include <unicode/unistr.h>

namespace wim_dax::text {
namespace {

icu::UnicodeString from_utf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::string lowered;
    from_utf8(text).toLower().toUTF8String(lowered);
    return lowered;
}

std::string unicode_upper(std::string_view text) {
    std::string uppered;
    from_utf8(text).toUpper().toUTF8String(uppered);
    return uppered;
}

}  // namespace wim_dax::text
