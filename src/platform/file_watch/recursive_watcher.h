#pragma once

// A recursive watch over folders with inotify: changes are collected until a path has been
// quiet for the debounce period and then delivered in one batch, on the watcher's own thread
// "watch-folders-events". Subfolders made later are watched as they appear. Only changes to
// content, names and attributes are reported, never mere reads, so that reading a file does
// not report it again. Dropping the watcher stops it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wim_dax::file_watch {

// Either paths that changed or errors of the watch (a lost queue, for example).
struct WatchBatch {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> errors;
};

class RecursiveWatcher {
public:
    using Callback = std::function<void(const WatchBatch&)>;

    static std::expected<std::unique_ptr<RecursiveWatcher>, std::string> create(
        std::chrono::milliseconds debounce, Callback callback);
    ~RecursiveWatcher();
    RecursiveWatcher(const RecursiveWatcher&) = delete;
    RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

    // Watches `root` and every folder below it.
    std::expected<void, std::string> watch(const std::filesystem::path& root);

    struct State;

private:
    explicit RecursiveWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::file_watch
