#include "platform/process/process_tree.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace wim_dax::process {
namespace {

// Deeper than any real chain of starts; it ends a walk that /proc answers in a loop.
constexpr int kMaxDepth = 64;

struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
    std::uint64_t start_ticks = 0;
};

// The fields between the parent and the start time: pgrp to itrealvalue.
constexpr int kFieldsBeforeStart = 17;

// The state and parent of `pid`; none when the process has gone.
std::optional<ProcessStat> read_stat(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // Read through the stream, which takes a failed read as the end: a process that ends after
    // the file was opened makes the read fail, and a file buffer read directly throws then.
    std::ostringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // "pid (name) S ppid …": the name may hold spaces and parentheses, so the fields follow the
    // last closing one.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(name_end + 1));
    ProcessStat read;
    if (!(fields >> read.state >> read.parent))
        return std::nullopt;
    std::string skipped;
    for (int field = 0; field < kFieldsBeforeStart && fields >> skipped; ++field) {
    }
    if (!(fields >> read.start_ticks))
        return std::nullopt;
    return read;
}

}  // namespace

bool process_running(pid_t pid) {
    const std::optional<ProcessStat> stat = read_stat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

bool descends_from(pid_t pid, pid_t ancestor) {
    for (int depth = 0; depth < kMaxDepth && pid > 0; ++depth) {
        if (pid == ancestor)
            return true;
        const std::optional<ProcessStat> stat = read_stat(pid);
        if (!stat)
            return false;
        pid = stat->parent;
    }
    return false;
}

std::optional<std::uint64_t> process_start_ticks(pid_t pid) {
    const std::optional<ProcessStat> stat = read_stat(pid);
    if (!stat)
        return std::nullopt;
    return stat->start_ticks;
}

std::optional<std::chrono::steady_clock::time_point> steady_time_of_start(std::uint64_t ticks) {
    const long per_second = sysconf(_SC_CLK_TCK);
    timespec since_boot{};
    if (per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) {
        return std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto booted_for =
        std::chrono::seconds(since_boot.tv_sec) + std::chrono::nanoseconds(since_boot.tv_nsec);
    const auto started_at = std::chrono::nanoseconds(static_cast<std::int64_t>(
        ticks * 1'000'000'000ULL / static_cast<std::uint64_t>(per_second)));
    if (started_at > booted_for) {
        return std::nullopt;
    }
    return now -
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(booted_for - started_at);
}

}  // namespace wim_dax::process
