#pragma once

// The JSON key-value store the shell offers: one JSON object per file, read when first opened,
// written back a moment after the last change.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/threads/thread.h"

namespace wim_dax::kv_store {

struct StoreOptions {
    std::chrono::milliseconds autosave_delay{100};
};

class JsonStore {
public:
    // The open store of `path`; opening the same path again gives the same store. A missing
    // file gives an empty store. A file that holds no JSON object is copied beside itself
    // (".unreadable-<time>") with a warning, and the store starts empty.
    static std::expected<std::shared_ptr<JsonStore>, std::string> open(
        const std::filesystem::path& path, StoreOptions options = {});

    ~JsonStore();
    JsonStore(const JsonStore&) = delete;
    JsonStore& operator=(const JsonStore&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // A copy of the member's value; none when the store has no such member.
    std::optional<nlohmann::json> get(std::string_view key) const;

    // Replaces the member in memory and schedules the save.
    void set(const std::string& key, nlohmann::json value);

    // Writes every change now. A failed write is logged and returned; the file keeps its
    // earlier content and the next change retries.
    std::expected<void, std::string> save();

private:
    JsonStore(std::filesystem::path path, StoreOptions options, nlohmann::json members);
    void autosave_loop();

    const std::filesystem::path path_;
    const StoreOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    nlohmann::json members_;
    std::uint64_t version_ = 0;        // raised by every set
    std::uint64_t saved_version_ = 0;  // the version the file holds
    std::chrono::steady_clock::time_point last_change_;
    bool stopping_ = false;
    threads::Thread saver_;

    std::mutex write_mutex_;  // one file write at a time
};

}  // namespace wim_dax::kv_store
