#pragma once

// Byte strings that are not valid UTF-8, one of each kind a reader must refuse.

#include <array>
#include <string>

namespace wim_dax::test {

struct BrokenUtf8 {
    const char* name;
    std::string bytes;
};

inline const std::array<BrokenUtf8, 8> kBrokenUtf8 = {{
    {"a Latin-1 byte", "caf\xE9"},
    {"a cut sequence", "\xE2\x82"},
    {"a cut sequence before a quote", "x\xC3"},
    {"an overlong slash", "\xC0\xAF"},
    {"an overlong three-byte form", "\xE0\x80\xAF"},
    {"a surrogate", "\xED\xA0\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80"},
    {"a stray continuation byte", "\x80"},
}};

}  // namespace wim_dax::test
