#pragma once

// A speech server started as a child program: standard output discarded, standard error
// drained into a tail of recent lines.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "llm/local_llm/child_process.h"
#include "platform/process/stderr_drain.h"

namespace wim_dax::tts::sidecar {

struct ServerChild {
    llm::local_llm::ChildProcess process;
    process::StderrTail stderr_tail;
};

std::expected<ServerChild, std::string> spawn_server_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label);

}  // namespace wim_dax::tts::sidecar
