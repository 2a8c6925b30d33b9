#pragma once

// A folder the running program watches: its entry in the settings, and waits on what the
// program does with it.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/background_process.h"

namespace wim_dax::test {

// One watched folder whose transcripts are plain text beside each recording.
inline nlohmann::json text_watch_folder(const std::filesystem::path& watched) {
    return {{{"id", "3f1c2a9e-5b7d-4c1e-9a2b-7d6e5f4c3b2a"},
             {"path", watched.string()},
             {"output_format", "text"},
             {"missing", false},
             {"delete_after", false},
             {"enabled", true}}};
}

// Waits until `path` exists and is not empty.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

inline std::size_t count_of(const std::string& text, std::string_view line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

// Start-up asks the supervisor to reload once more after its first pass; the steady watch is
// what a test of it waits for: the watches stand and nothing reloads for three of the
// supervisor's polls.
inline bool wait_for_settled_watches(BackgroundProcess& app, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string settled;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        const auto output = app.output();
        const auto started = count_of(output, "watch-folders: starting watcher");
        const bool standing =
            started > 0 && count_of(output, "watch-folders: watches in place") == started &&
            count_of(output, "watch-folders: supervisor reloading config") == started - 1;
        if (!standing || output != settled) {
            settled = standing ? output : std::string();
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(1500)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace wim_dax::test
