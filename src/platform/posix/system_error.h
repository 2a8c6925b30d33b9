#pragma once

#include <string>
#include <system_error>

namespace wim_dax::posix {

// The system's description of an errno value, for example "No such file or directory".
inline std::string system_error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

}  // namespace wim_dax::posix
