#pragma once

// Runs a Reader helper program to its end under a time limit, keeping its standard output up
// to a cap and its standard error up to 64 KiB, so that a helper that hangs or floods its
// output cannot take the application with it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/child_process.h"

namespace wim_dax::reader {

using process::ChildCommand;
using process::ExitStatus;

inline constexpr std::size_t kHelperStderrCap = 65'536;
// The exit status of a helper that ran out of memory.
inline constexpr int kHelperOutOfMemoryStatus = 3;

struct ReaderHelperError {
    std::string message;
    bool fatal = false;
};

struct CappedRead {
    std::string bytes;
    bool truncated = false;
};

// Reads `fd` in chunks of up to 16 KiB to its end, keeping the first `cap` bytes and
// discarding the rest, then closes it.
CappedRead read_pipe_capped(int fd, std::uint64_t cap);

// What a finished child left: its status, its kept output and its trimmed standard error.
struct FinishedChild {
    ExitStatus status;
    CappedRead output;
    std::string error_text;
};

// The context, ": " and the trimmed standard error, or the exit status when that is empty.
std::string describe_process_failure(std::string_view context, const FinishedChild& child);

// Why a child run gave no finished child; `detail` is the system's description.
struct ChildRunFailure {
    enum class Stage { Start, CaptureOutput, CaptureErrors, Wait, TimedOut };
    Stage stage;
    std::string detail;
};

// Runs `command` (its output streams are set here; its standard input is the null device unless
// the command names one) to its end; none for `limit` waits as long as it takes.
std::expected<FinishedChild, ChildRunFailure> run_child_captured(
    ChildCommand command, std::optional<std::chrono::milliseconds> limit, std::uint64_t stdout_cap);

// A helper stopped by the cap, by the time limit or by a limit the command sets (address space,
// processor time) is a fatal refusal with the built-in readers' sentence.
std::expected<std::string, ReaderHelperError> run_reader_helper(ChildCommand command,
                                                                std::uint64_t time_limit_seconds,
                                                                std::uint64_t stdout_cap);

}  // namespace wim_dax::reader
