#include "llm/local_llm/port_owner.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <fmt/core.h>

namespace wim_dax::llm::local_llm {
namespace {

constexpr std::string_view kListenState = "0A";

// The inodes of the sockets listening on the port, from one of /proc/net/tcp and tcp6, whose
// lines read "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
void add_listeners(const char* table, std::uint16_t port, std::set<std::string>& inodes) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    const std::string port_suffix = fmt::format(":{:04X}", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        if (state == kListenState && local.ends_with(port_suffix)) {
            inodes.insert(inode);
        }
    }
}

}  // namespace

bool port_listener_belongs_to(pid_t pid, std::uint16_t port) {
    std::set<std::string> inodes;
    add_listeners("/proc/net/tcp", port, inodes);
    add_listeners("/proc/net/tcp6", port, inodes);
    if (inodes.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(fmt::format("/proc/{}/fd", pid), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto target = std::filesystem::read_symlink(entries->path(), error);
        if (error) {
            error.clear();
            continue;
        }
        const std::string text = target.string();
        if (text.starts_with("socket:[") && text.ends_with("]") &&
            inodes.contains(text.substr(8, text.size() - 9))) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::llm::local_llm
