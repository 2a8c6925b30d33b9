#pragma once

// Where temporary copies of the user's audio and text go: the session's runtime folder
// ($XDG_RUNTIME_DIR, which only its user may enter) when it is there, else the system's
// temporary folder. Files made there are still created new with mode 0600.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace wim_dax::posix {

inline std::filesystem::path private_temp_dir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat facts {};
        if (::stat(runtime, &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() &&
            (facts.st_mode & 077) == 0) {
            return runtime;
        }
    }
    std::error_code error;
    return std::filesystem::temp_directory_path(error);
}

}  // namespace wim_dax::posix
