#pragma once

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace wim_dax::posix {

// The system's description of an errno value, for example "No such file or directory".
inline std::string system_error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// The system's description with its number, e.g. "File exists (os error 17)".
inline std::string os_error_text(int error) {
    return fmt::format("{} (os error {})", system_error_text(error), error);
}

}  // namespace wim_dax::posix
