/*
 * Gathers the system's facts afresh on each call, from uname and the locale variables, and leaves
 * empty whatever cannot be found.
 */
#include "platform/os_info/os_info.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>

namespace wim_dax::os_info {
namespace {

// "en_US.UTF-8" becomes "en-US"; "C" and "POSIX" name no language.
std::string locale_tag() {
    // The first variable that is not empty decides: LC_ALL=C gives no language even when LANG is
    // "de_DE.UTF-8".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string tag(value);
        // Cut before the comparison, so that "C.UTF-8" is also seen as "C". Without either
        // character the whole value stays.
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag == "C" || tag == "POSIX") {
            return {};
        }
        std::ranges::replace(tag, '_', '-');
        return tag;
    }
    return {};
}

}  // namespace

OsDetails SystemOsInfo::details() const {
    OsDetails details{.family = "linux", .locale = locale_tag()};
    utsname names{};
    // If uname fails, the version, architecture and host name stay empty while the family and
    // locale are still returned.
    if (uname(&names) == 0) {
        details.version = names.release;
        details.arch = names.machine;
        details.hostname = names.nodename;
    }
    return details;
}

}  // namespace wim_dax::os_info
