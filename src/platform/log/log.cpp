#include "platform/log/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/text/printable_bytes.h"

namespace wim_dax::log {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Sink>> sinks;
    bool fallback = true;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::atomic<Level> max_level{Level::Trace};

bool above_max_level(Level level) {
    return level > max_level.load(std::memory_order_relaxed);
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    return "OFF";
}

// The message's control characters and invalid UTF-8 are written as \xNN, so that a value it
// quotes, from a setting or a file, can neither drive the terminal that shows the log nor begin
// a line of its own.
std::string format_line(const Record& record) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       record.target, level_name(record.level),
                       text::printable_bytes(record.message));
}

void add_sink(std::shared_ptr<Sink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.fallback = false;
    r.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
}

void reset_sinks() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.fallback = false;
    r.sinks.clear();
}

void set_max_level(Level level) {
    max_level.store(level, std::memory_order_relaxed);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (above_max_level(level)) {
        return;
    }
    const Record record{std::chrono::system_clock::now(), level, target, message};
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.fallback) {
        if (level <= Level::Info) {
            std::fputs((format_line(record) + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
        return;
    }
    for (const auto& sink : r.sinks) {
        sink->write(record);
    }
}

bool enabled(Level level, std::string_view target) {
    if (above_max_level(level)) {
        return false;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.fallback) {
        return level <= Level::Info;
    }
    return std::ranges::any_of(
        r.sinks, [&](const std::shared_ptr<Sink>& sink) { return sink->enabled(level, target); });
}

}  // namespace wim_dax::log
