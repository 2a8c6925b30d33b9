/*
 * Builds the list of folders under which removable drives are mounted and tests paths against it.
 * The environment variable is read anew on each call, so nothing is cached between calls.
 */
#include "llm/local_llm/external_volumes.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "llm/local_llm/path_below.h"

namespace wim_dax::llm::local_llm {
std::vector<std::filesystem::path> external_volume_roots() {
    std::vector<std::filesystem::path> roots;
    // A set variable replaces the defaults entirely, even when it yields no folder. Empty parts
    // are skipped: "/a::/b" gives "/a" and "/b".
    if (const char* configured = std::getenv("WIM_DAX_VOLUME_ROOTS")) {
        std::string_view rest(configured);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (const auto entry = rest.substr(0, colon); !entry.empty()) {
                roots.emplace_back(entry);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return roots;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_name != nullptr) {
        roots.push_back(std::filesystem::path("/media") / user->pw_name);
        roots.push_back(std::filesystem::path("/run/media") / user->pw_name);
    }
    roots.emplace_back("/mnt");
    return roots;
}

bool is_on_external_volume(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> prefixes = external_volume_roots();
    // These two count even when the variable names other roots. Relative entries from the variable
    // are ignored below.
    prefixes.emplace_back("/media");
    prefixes.emplace_back("/mnt");
    for (const auto& prefix : prefixes) {
        if (prefix.is_absolute() && path_below(path, prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::llm::local_llm
