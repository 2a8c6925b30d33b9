#pragma once

// Making a speech server's port free: orphans of ours are stopped (TERM, then KILL), anything
// else is refused with its pid and command line and never signalled.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "stt/servers/sidecar_processes.h"

namespace wim_dax::tts::sidecar {

// What makes a listener ours besides our user id: the data directory in its command line or
// around its working folder, or the runtime root in use as its working folder. A known module
// alone is not enough: another user's program of the same name would be killed.
struct OwnServerRule {
    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> runtime_root;
};

// The data directory of the running program and the given runtime root.
OwnServerRule own_server_rule(std::optional<std::filesystem::path> runtime_root);

bool is_own_listener(pid_t pid, const std::optional<std::string>& command_line,
                     const OwnServerRule& rule);

// Frees the port of our orphans; `skip` (a child started meanwhile) is never touched.
std::expected<void, std::string> free_port_of_orphans(std::uint16_t port, std::optional<pid_t> skip,
                                                      const OwnServerRule& rule,
                                                      const stt::servers::Sleeper& sleep);

}  // namespace wim_dax::tts::sidecar
