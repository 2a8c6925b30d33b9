#pragma once

// Bytes read from a file, as a sentence may quote them.

#include <string>
#include <string_view>

namespace wim_dax::text {

// Each byte of an invalid UTF-8 sequence and of each control character (NUL included, which
// would end the sentence where it is printed, and the C1 controls a terminal may act on)
// written as \xNN, every other character as it is.
std::string printable_bytes(std::string_view bytes);

}  // namespace wim_dax::text
