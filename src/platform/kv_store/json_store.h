#pragma once

// The JSON key-value store the shell offers: one JSON object per file, read when first opened,
// written back a moment after a change. A change is on disk once `wait_saved` says so.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/kv_store/store_members.h"
#include "platform/threads/thread.h"

namespace wim_dax::kv_store {

// Hears how the saves go, on the save thread and outside the store's locks.
class SaveListener {
public:
    virtual ~SaveListener() = default;
    // A save failed: the changes stay in memory and the save is tried again later.
    virtual void save_failed(const std::string& error) = 0;
    // A save succeeded after one had failed.
    virtual void save_recovered() = 0;
};

struct StoreOptions {
    // A save waits for this much quiet after the last change...
    std::chrono::milliseconds autosave_delay{100};
    // ...but no longer than this after the first change it is to write.
    std::chrono::milliseconds max_autosave_delay{250};
    // After a failed save the next try waits this long, twice as long after each further
    // failure up to the maximum; a new change tries again after its own delay.
    std::chrono::milliseconds retry_delay{500};
    std::chrono::milliseconds max_retry_delay{10000};
    // Which members are kept when the file is loaded.
    MemberBudget members;
    // A larger file is only scanned for the own members that fit in this many bytes; it is
    // never written, and the store says why (kept_as_is).
    std::uint64_t max_file_bytes = std::uint64_t{16} << 20;
    SaveListener* listener = nullptr;
};

class JsonStore {
public:
    struct OpenFailure {
        std::string message;
        // Something stands at the path that cannot be read (a folder, a FIFO, a device, a file
        // that holds no JSON object beyond the bound, or one the system refuses): it is left as
        // it is, never written.
        bool unreadable_file = false;
    };

    // The open store of `path`; opening the same path again gives the same store. A missing
    // file gives an empty store. A file that holds no JSON object is copied beside itself
    // (".unreadable-<time>") with a warning, and the store starts empty. Only a regular file is
    // read; anything else at the path fails the open. A file beyond `max_file_bytes` opens
    // kept as it is.
    static std::expected<std::shared_ptr<JsonStore>, OpenFailure> open(
        const std::filesystem::path& path, StoreOptions options = {});

    ~JsonStore();
    JsonStore(const JsonStore&) = delete;
    JsonStore& operator=(const JsonStore&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Why the file is never written, when it was beyond the bound: its size, and the members
    // set aside. Every save then fails with this sentence.
    const std::optional<std::string>& kept_as_is() const { return kept_as_is_; }

    // A copy of the member's value; none when the store has no such member.
    std::optional<nlohmann::json> get(std::string_view key) const;

    // Replaces the member in memory and schedules the save; answers the change's revision.
    std::uint64_t set(const std::string& key, nlohmann::json value);

    // Returns once the file holds `revision` or a later one, or with the error of the save that
    // should have written it.
    std::expected<void, std::string> wait_saved(std::uint64_t revision);

    // The error of the last save while saves fail.
    std::optional<std::string> save_failure() const;

    // Writes every change now. A failed write is logged and returned; the file keeps its
    // earlier content and the save is tried again.
    std::expected<void, std::string> save();

private:
    JsonStore(std::filesystem::path path, StoreOptions options, nlohmann::json members,
              std::optional<std::string> kept_as_is);
    void autosave_loop();
    // When the save thread writes next; none while nothing waits to be written.
    std::optional<std::chrono::steady_clock::time_point> next_save_due() const;
    void record_failure(std::uint64_t version, const std::string& error);

    const std::filesystem::path path_;
    const StoreOptions options_;
    const std::optional<std::string> kept_as_is_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a change, or the store stopping
    std::condition_variable settled_;  // a save finished, well or not
    nlohmann::json members_;
    std::uint64_t version_ = 0;         // raised by every set
    std::uint64_t saved_version_ = 0;   // the version the file holds
    std::uint64_t failed_version_ = 0;  // the version the last failed save tried to write
    std::optional<std::string> failure_;
    std::chrono::steady_clock::time_point first_change_;  // of the changes not yet being saved
    std::chrono::steady_clock::time_point last_change_;
    bool burst_open_ = false;  // first_change_ belongs to changes that no save has taken up
    std::chrono::steady_clock::time_point retry_at_;
    std::chrono::milliseconds retry_delay_;
    bool stopping_ = false;
    threads::Thread saver_;

    std::mutex write_mutex_;  // one file write at a time
};

}  // namespace wim_dax::kv_store
