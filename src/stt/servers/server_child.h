#pragma once

// Speech programs started as children: a server with standard output discarded, or a
// renderer whose standard output is kept too; standard error is drained into a tail of recent
// lines. Either can be awaited against a stop flag.

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/process/stderr_drain.h"

namespace wim_dax::stt::servers {

struct ServerChild {
    process::ChildProcess process;
    process::StderrTail stderr_tail;
};

std::expected<ServerChild, std::string> spawn_server_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label,
    const std::filesystem::path& working_dir = {});

// A renderer runs in a process group of its own: killing it (a stop, a time limit) ends the
// programs it started too, which would otherwise run on and hold its output pipes.
struct CapturedChild {
    process::ChildProcess process;
    process::StderrTail stdout_tail;
    process::StderrTail stderr_tail;
};

std::expected<CapturedChild, std::string> spawn_captured_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label,
    const std::filesystem::path& working_dir = {});

enum class ChildEnd { Exited, Stopped };

// Polls the child every 20 ms until it ends or `stop` is set; a stopped child is killed and
// reaped before this returns. Fails when the wait itself fails.
std::expected<ChildEnd, std::string> await_child_or_stop(process::ChildProcess& child,
                                                         const std::atomic<bool>& stop);

}  // namespace wim_dax::stt::servers
