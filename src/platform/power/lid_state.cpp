/*
 * Reads the state file of each lid folder and reports closed as soon as one contains that word.
 */
#include "platform/power/lid_state.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace wim_dax::platform::power {

bool lid_closed(const std::filesystem::path& acpi_lid_root) {
    std::error_code error;
    for (const auto& lid : std::filesystem::directory_iterator(acpi_lid_root, error)) {
        // A file that cannot be opened yields an empty text, so that lid counts as open.
        std::ifstream state(lid.path() / "state");
        const std::string text((std::istreambuf_iterator<char>(state)),
                               std::istreambuf_iterator<char>());
        if (text.find("closed") != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::platform::power
