#pragma once

#include <string>

namespace wim_dax::text_rules {

// The 32 lower-case hexadecimal digits, without hyphens, of a random version-4 UUID made from
// 16 bytes of the operating system's random source.
std::string random_uuid_hex();

}  // namespace wim_dax::text_rules
