/*
 * Changes text that is all ASCII byte by byte and sends the rest through ICU's UTF-8 case mapping.
 * to_lower and to_upper choose the path with is_ascii; map_case calls the ICU function it is given
 * with one shared case map and sizes the output buffer.
 */
#include "platform/text/unicode_case.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/ucasemap.h>

#include "platform/text/utf8.h"

namespace wim_dax::text {
namespace {

bool is_ascii(std::string_view text) {
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

char ascii_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root-locale case map, shared: ICU's UTF-8 mappings only read it.
const UCaseMap* root_case_map() {
    // Opened on the first call. Initialization of a local static is thread-safe, and when it
    // throws, the next call tries again.
    static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open("", 0, &status));
        if (U_FAILURE(status)) {
            throw std::runtime_error(u_errorName(status));
        }
        return opened;
    }();
    return map.get();
}

using Utf8Mapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, Utf8Mapping mapping) {
    std::string out(text.size() + 8, '\0');
    for (;;) {
        // Reset in each round, because ICU functions do nothing when the status they receive is
        // already a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            mapping(root_case_map(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                    static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length needed, so the second round fits. Ten times
            // U+0390 is 20 bytes and gets a buffer of 28; in upper case each becomes three
            // characters of two bytes, so 60 are needed and the retry has 61.
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return std::string(text);
        }
        // Cuts off the unused zero bytes behind the mapped text.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

}  // namespace

std::string to_lower(std::string_view text) {
    if (is_ascii(text)) {
        return to_lower_ascii(text);
    }
    return map_case(text, ucasemap_utf8ToLower);
}

std::string to_upper(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        return out;
    }
    return map_case(text, ucasemap_utf8ToUpper);
}

std::string upper_first(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    std::size_t at = 0;
    next_char(text, at);
    // Only the first character's bytes are mapped, and they may grow: "ßa" becomes "SSa".
    return to_upper(text.substr(0, at)) + std::string(text.substr(at));
}

std::string to_lower_ascii(std::string_view text) {
    std::string lowered(text);
    // Going byte by byte cannot damage UTF-8, as the bytes of a multi-byte character are all 0x80
    // or above.
    for (char& ch : lowered) {
        ch = ascii_lower(ch);
    }
    return lowered;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // ASCII mapping keeps the length, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace wim_dax::text
