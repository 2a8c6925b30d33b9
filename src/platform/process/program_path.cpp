/*
 * Splits PATH at its colons and tries each folder in turn, so the earliest match wins; an unset
 * PATH yields none.
 */
#include "platform/process/program_path.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace wim_dax::process {

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const auto candidate = std::filesystem::path(folder) / program;
        // With an error code, an unreadable folder counts as no match instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace wim_dax::process
