#pragma once

// The one logging interface of the program: every module logs under its own target (its module
// name, for example "asset_server") at one of five levels; sinks decide what they keep.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace wim_dax::log {

// Numbered as the file level filter counts them: 0 is off, 5 lets everything through.
enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
    std::chrono::system_clock::time_point time;
    Level level = Level::Info;
    std::string_view target;
    std::string_view message;
};

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(Level level);

// [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message, the time in UTC.
std::string format_line(const Record& record);

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const Record& record) = 0;
    // Whether a record of this level and target would be kept; lets callers skip building it.
    virtual bool enabled(Level /*level*/, std::string_view /*target*/) const { return true; }
};

// Until a sink is installed, records of level info and above go to standard output.
void add_sink(std::shared_ptr<Sink> sink);
void remove_sink(const std::shared_ptr<Sink>& sink);
// Drops the standard-output fallback and every sink, for the logging set-up of the application.
void reset_sinks();

void write(Level level, std::string_view target, std::string_view message);

// The process-wide most detailed level: a record above it reaches no sink. Starts at Trace.
void set_max_level(Level level);

// True when some sink (or the standard-output fallback) would keep such a record.
bool enabled(Level level, std::string_view target);

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(Level::Trace, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace wim_dax::log
