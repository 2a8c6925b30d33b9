#include "platform/process/process_tree.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace wim_dax::process {
namespace {

// Deeper than any real chain of starts; it ends a walk that /proc answers in a loop.
constexpr int kMaxDepth = 64;

// The parent of `pid`; none when the process has gone.
std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    // The program name in parentheses may hold spaces and parentheses itself.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    if (!(fields >> state >> parent))
        return std::nullopt;
    return parent;
}

}  // namespace

bool descends_from(pid_t pid, pid_t ancestor) {
    for (int depth = 0; depth < kMaxDepth && pid > 0; ++depth) {
        if (pid == ancestor)
            return true;
        const std::optional<pid_t> parent = parent_of(pid);
        if (!parent)
            return false;
        pid = *parent;
    }
    return false;
}

}  // namespace wim_dax::process
