/*
 * Looks through a folder of power supplies for a battery that feeds the machine itself, stopping
 * at the first match.
 */
#include "platform/power/battery.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace wim_dax::platform::power {
namespace {

// The first line of a sysfs attribute, or none when it is absent.
std::optional<std::string> attribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // An empty file gives an empty string, not none, so an empty scope does not count as a missing
    // one.
    return line;
}

}  // namespace

std::filesystem::path power_supply_root() {
    const char* dir = std::getenv("WIM_DAX_POWER_SUPPLY_DIR");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::path("/sys/class/power_supply");
}

bool has_system_battery(const std::filesystem::path& root) {
    std::error_code error;
    // Errors land in the error code; one ends the loop, and the answer is then false.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        // A missing type compares unequal as well, so that entry is skipped.
        if (attribute(it->path() / "type") != "Battery") {
            continue;
        }
        const auto scope = attribute(it->path() / "scope");
        if (!scope || *scope == "System") {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::platform::power
