#pragma once

// Random values from the operating system's random source. A failure of that source is not
// recoverable and ends the process.

#include <cstddef>
#include <string>
#include <vector>

namespace wim_dax::random {

std::vector<unsigned char> random_bytes(std::size_t count);

// `count` random bytes as 2 * `count` lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

// A version-4 UUID in its lower-case hyphenated form.
std::string uuid_v4();

// A version-4 UUID as 32 lower-case hexadecimal digits.
std::string uuid_v4_simple();

}  // namespace wim_dax::random
