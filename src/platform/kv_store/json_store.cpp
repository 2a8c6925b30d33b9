#include "platform/kv_store/json_store.h"

#include <map>

#include <fmt/core.h>

#include "platform/json/json_text.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "platform/posix/bounded_read.h"
#include "platform/posix/mapped_file.h"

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

struct LoadedStore {
    nlohmann::json members = nlohmann::json::object();
    std::optional<std::string> kept_as_is;
};

// "\"a\", \"b\" and 3 more"
std::string named_keys(const LoadedMembers& loaded) {
    std::string names;
    for (const auto& key : loaded.dropped_keys) {
        names += (names.empty() ? "" : ", ") + json::dump_json_text(nlohmann::json(key));
    }
    if (loaded.dropped > loaded.dropped_keys.size()) {
        names += fmt::format(" and {} more", loaded.dropped - loaded.dropped_keys.size());
    }
    return names;
}

// A file beyond the bound is scanned where it lies, never copied into memory whole: the own
// members are read when they fit in the bound, every other member is set aside, and the file
// is never written, so nothing of it is lost.
std::expected<LoadedStore, std::string> load_oversize(const std::filesystem::path& path,
                                                      const StoreOptions& options) {
    auto mapped = posix::MappedFile::open(path);
    if (!mapped) {
        return std::unexpected(mapped.error());
    }
    const auto bound = posix::byte_bound_text(options.max_file_bytes);
    auto loaded = read_store_members(
        mapped->bytes(),
        {.own = options.members.own, .own_bytes = options.max_file_bytes, .foreign_bytes = 0});
    if (!loaded) {
        return std::unexpected(fmt::format("it is larger than {} and {}", bound, loaded.error()));
    }
    // Starting without the program's own members would act on other settings than the user's.
    if (loaded->own_dropped > 0) {
        return std::unexpected(
            fmt::format("it is larger than {}, and so is what this program keeps in it", bound));
    }
    const auto reason = fmt::format(
        "the file '{}' is larger than the {} read, so it is left as it is and nothing is saved "
        "to it; {} of its members ({} bytes) were set aside: {}",
        path.string(), bound, loaded->dropped, loaded->dropped_bytes, named_keys(*loaded));
    log::warn(kLogTarget, "{}", reason);
    return LoadedStore{.members = std::move(loaded->members), .kept_as_is = reason};
}

// The members of the file: an empty object when there is none or it holds no JSON object (kept
// aside first); the reason when something stands at the path that cannot be read, which is
// left as it is.
std::expected<LoadedStore, std::string> load_members(const std::filesystem::path& path,
                                                     const StoreOptions& options) {
    auto read = posix::read_regular_file(path, options.max_file_bytes);
    if (!read && read.error().kind == posix::ReadRefusal::Kind::Missing) {
        return LoadedStore{};
    }
    if (!read && read.error().kind == posix::ReadRefusal::Kind::TooLarge) {
        return load_oversize(path, options);
    }
    if (!read) {
        return std::unexpected(read.error().reason);
    }
    const std::string& text = *read;
    const MemberBudget& budget = options.members;
    auto loaded = read_store_members(text, budget);
    if (loaded) {
        if (loaded->dropped > 0) {
            log::warn(kLogTarget,
                      "The store '{}' holds more than {} bytes of members this program does not "
                      "read; {} of them ({} bytes) were dropped",
                      path.string(), budget.foreign_bytes, loaded->dropped, loaded->dropped_bytes);
        }
        return LoadedStore{.members = std::move(loaded->members)};
    }
    auto copy = keep_timestamped_copy(path, "unreadable");
    if (copy) {
        log::warn(kLogTarget, "The store '{}' could not be read ({}); a copy was kept as '{}'",
                  path.string(), loaded.error(), copy->string());
    } else {
        log::warn(kLogTarget, "The store '{}' could not be read ({}), nor copied aside: {}",
                  path.string(), loaded.error(), copy.error());
    }
    return LoadedStore{};
}

}  // namespace

std::expected<std::shared_ptr<JsonStore>, JsonStore::OpenFailure> JsonStore::open(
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
            OpenFailure{.message = fmt::format("Failed to create '{}': {}",
                                               path.parent_path().string(), error.message())});
    }
    auto members = load_members(path, options);
    if (!members) {
        return std::unexpected(OpenFailure{
            .message = fmt::format("'{}' cannot be read: {}", path.string(), members.error()),
            .unreadable_file = true});
    }
    std::shared_ptr<JsonStore> store(
        new JsonStore(path, options, std::move(members->members), std::move(members->kept_as_is)));
    stores[path] = store;
    return store;
}

JsonStore::JsonStore(std::filesystem::path path, StoreOptions options, nlohmann::json members,
                     std::optional<std::string> kept_as_is)
    : path_(std::move(path)),
      options_(std::move(options)),
      kept_as_is_(std::move(kept_as_is)),
      members_(std::move(members)),
      retry_delay_(options_.retry_delay) {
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

std::uint64_t JsonStore::set(const std::string& key, nlohmann::json value) {
    std::uint64_t revision = 0;
    {
        std::lock_guard lock(mutex_);
        members_[key] = std::move(value);
        revision = ++version_;
        last_change_ = std::chrono::steady_clock::now();
        if (!burst_open_) {
            first_change_ = last_change_;
            burst_open_ = true;
        }
    }
    changed_.notify_all();
    return revision;
}

std::expected<void, std::string> JsonStore::wait_saved(std::uint64_t revision) {
    if (!saver_.joinable()) {
        (void)save();  // nobody else would
    }
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return saved_version_ >= revision || failed_version_ >= revision; });
    if (saved_version_ >= revision) {
        return {};
    }
    return std::unexpected(failure_.value_or("the save failed"));
}

std::optional<std::string> JsonStore::save_failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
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
        if (!kept_as_is_) {
            text = json::dump_json_text(members_, 2);
        }
        burst_open_ = false;
    }
    const std::expected<void, std::string> written =
        kept_as_is_ ? std::unexpected(*kept_as_is_) : write_file_atomically(path_, text + "\n");
    bool recovered = false;
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
        if (written) {
            saved_version_ = std::max(saved_version_, version);
            recovered = failure_.has_value();
            failure_.reset();
            retry_delay_ = options_.retry_delay;
        } else {
            record_failure(version, written.error());
        }
    }
    // A store being closed no longer tells its owner, who may be going too. The owner hears
    // before any waiter wakes, so a caller told of the outcome finds the owner told too.
    const auto listener = stopping ? nullptr : options_.listener;
    if (!written) {
        log::error(kLogTarget, "{}", written.error());
        if (listener != nullptr) {
            listener->save_failed(written.error());
        }
    } else if (recovered && listener != nullptr) {
        listener->save_recovered();
    }
    settled_.notify_all();
    changed_.notify_all();
    return written;
}

void JsonStore::record_failure(std::uint64_t version, const std::string& error) {
    failed_version_ = std::max(failed_version_, version);
    failure_ = error;
    retry_at_ = std::chrono::steady_clock::now() + retry_delay_;
    retry_delay_ = std::min(retry_delay_ * 2, options_.max_retry_delay);
}

std::optional<std::chrono::steady_clock::time_point> JsonStore::next_save_due() const {
    if (version_ == saved_version_) {
        return std::nullopt;
    }
    if (!burst_open_) {
        if (failure_ && failed_version_ == version_) {
            // Nothing new since the failed try; a file kept as it is stays so.
            return kept_as_is_ ? std::nullopt : std::optional(retry_at_);
        }
        return std::nullopt;  // a save under way elsewhere; its end wakes the loop
    }
    // Debounce: quiet for the delay, but never past the bound from the burst's first change.
    return std::min(last_change_ + options_.autosave_delay,
                    first_change_ + options_.max_autosave_delay);
}

void JsonStore::autosave_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto due = next_save_due();
        if (!due) {
            changed_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < *due) {
            changed_.wait_until(lock, *due);
            continue;
        }
        lock.unlock();
        (void)save();
        lock.lock();
    }
}

}  // namespace wim_dax::kv_store
