#include "platform/kv_store/json_store.h"

#include <fstream>
#include <iterator>
#include <map>

#include <fmt/core.h>

#include "platform/json/json_text.h"
#include "platform/kv_store/file_write.h"
#include "platform/logging/log.h"

namespace wim_dax::kv_store {
namespace {

constexpr std::string_view kLogTarget = "kv_store";

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::filesystem::path, std::weak_ptr<JsonStore>>& registry() {
    static std::map<std::filesystem::path, std::weak_ptr<JsonStore>> stores;
    return stores;
}

// The members of the file, or an empty object when there is none or it is unreadable.
nlohmann::json load_members(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nlohmann::json::object();
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = json::parse_json_text(text);
    if (parsed && parsed->is_object()) {
        return std::move(*parsed);
    }
    const std::string why = parsed ? "it does not hold a JSON object" : parsed.error();
    auto copy = keep_timestamped_copy(path, "unreadable");
    if (copy) {
        log::warn(kLogTarget, "The store '{}' could not be read ({}); a copy was kept as '{}'",
                  path.string(), why, copy->string());
    } else {
        log::warn(kLogTarget, "The store '{}' could not be read ({}), nor copied aside: {}",
                  path.string(), why, copy.error());
    }
    return nlohmann::json::object();
}

}  // namespace

std::expected<std::shared_ptr<JsonStore>, std::string> JsonStore::open(
    const std::filesystem::path& path, StoreOptions options) {
    std::lock_guard lock(registry_mutex());
    auto& stores = registry();
    if (auto found = stores.find(path); found != stores.end()) {
        if (auto store = found->second.lock()) {
            return store;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create '{}': {}", path.parent_path().string(), error.message()));
    }
    std::shared_ptr<JsonStore> store(new JsonStore(path, options, load_members(path)));
    stores[path] = store;
    return store;
}

JsonStore::JsonStore(std::filesystem::path path, StoreOptions options, nlohmann::json members)
    : path_(std::move(path)), options_(options), members_(std::move(members)) {
    auto saver = threads::spawn({.name = "kv-store-save"}, [this] { autosave_loop(); });
    if (saver) {
        saver_ = std::move(*saver);
    } else {
        log::error(kLogTarget, "Failed to start the save thread of '{}': {}", path_.string(),
                   saver.error());
    }
}

JsonStore::~JsonStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (saver_.joinable()) {
        saver_.join();
    }
    (void)save();
}

std::optional<nlohmann::json> JsonStore::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = members_.find(key);
    if (found == members_.end()) {
        return std::nullopt;
    }
    return *found;
}

void JsonStore::set(const std::string& key, nlohmann::json value) {
    {
        std::lock_guard lock(mutex_);
        members_[key] = std::move(value);
        ++version_;
        last_change_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

std::expected<void, std::string> JsonStore::save() {
    std::lock_guard writing(write_mutex_);
    std::string text;
    std::uint64_t version = 0;
    {
        std::lock_guard lock(mutex_);
        if (version_ == saved_version_) {
            return {};
        }
        version = version_;
        text = json::dump_json_text(members_, 2);
    }
    auto written = write_file_atomically(path_, text + "\n");
    if (!written) {
        log::error(kLogTarget, "{}", written.error());
        return written;
    }
    std::lock_guard lock(mutex_);
    saved_version_ = std::max(saved_version_, version);
    return {};
}

void JsonStore::autosave_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || version_ != saved_version_; });
        if (stopping_) {
            return;
        }
        // Debounce: wait until the store has been quiet for the whole delay.
        while (!stopping_) {
            const auto due = last_change_ + options_.autosave_delay;
            if (std::chrono::steady_clock::now() >= due) {
                break;
            }
            changed_.wait_until(lock, due);
        }
        if (stopping_) {
            return;
        }
        lock.unlock();
        const auto saved = save();
        lock.lock();
        if (!saved) {
            // Retry with the next change rather than spinning on a failing disk.
            const auto failed_at = version_;
            changed_.wait(lock, [&] { return stopping_ || version_ != failed_at; });
        }
    }
}

}  // namespace wim_dax::kv_store
