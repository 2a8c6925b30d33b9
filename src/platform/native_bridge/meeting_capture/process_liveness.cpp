#include "platform/native_bridge/meeting_capture/process_liveness.h"

#include <fstream>
#include <iterator>
#include <string>

namespace wim_dax::platform::native_bridge {

bool process_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), {}};
    // "pid (name) S …": the name may hold spaces and parentheses, so the state follows the last
    // closing one.
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= text.size()) {
        return false;
    }
    const char state = text[name_end + 2];
    return state != 'Z' && state != 'X';
}

}  // namespace wim_dax::platform::native_bridge
