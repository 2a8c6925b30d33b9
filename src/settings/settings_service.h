#pragma once

// The one in-memory copy of the settings, the file that keeps it between runs and the
// notification of every change. Readers take copies; writers hand over a whole record.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/secrets/loopback_token.h"
#include "platform/bridge/event_sink.h"
#include "platform/kv_store/json_store.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_notices.h"
#include "settings/settings_types.h"

namespace wim_dax::settings {

struct SettingsServiceOptions {
    // Where `settings_store.json` lies; an error means no store can be opened.
    std::function<std::expected<std::filesystem::path, std::string>()> store_path;
    std::shared_ptr<secrets::SecretStore> secrets;
    core::LoopbackToken* loopback_token = nullptr;  // takes over a token of an old store
    // receives `settings-changed` and `settings-notices-changed`
    platform::EventSink* events = nullptr;
    kv_store::StoreOptions store_options;
};

class SettingsService {
public:
    explicit SettingsService(SettingsServiceOptions options);
    ~SettingsService();

    // A copy of the record; the first call loads and normalises it (once per process).
    AppSettings get_settings();

    // Replaces the record (secrets stripped), stores it and emits `settings-changed` with a
    // null payload once the file holds it. Whole writes run one at a time, so the file always
    // matches the cache. A change made to a copy read earlier belongs in try_update_settings
    // instead. When the file cannot be written the record stays in effect, the save is tried
    // again, and the answer is the sentence the pages show.
    std::expected<void, std::string> write_settings(AppSettings settings);

    // Reads a fresh copy, lets `change` edit it and writes it, all under the one lock of every
    // update, so two updates made at once never lose each other's change; only the wait for the
    // file is outside it. When `change` refuses with a sentence, nothing is written and the
    // sentence is returned; a write that does not reach the file answers as write_settings.
    using SettingsChange = std::function<std::expected<void, std::string>(AppSettings&)>;
    std::expected<void, std::string> try_update_settings(const SettingsChange& change);
    // As try_update_settings, for a change that cannot refuse; a failed save reaches the user
    // through the notices.
    void update_settings(const std::function<void(AppSettings&)>& change);

    // The first load used when shortcuts are set up: reads the file even when the record is
    // cached, and adds default bindings that the stored record lacks.
    AppSettings load_or_create_app_settings();

    // The opened settings store, or none when it cannot be opened (logged).
    std::shared_ptr<kv_store::JsonStore> settings_store();

    // The sentence saying why, when a settings file exists that cannot be read: it is never
    // written then, and the record in memory is the defaults.
    std::optional<std::string> unreadable_file();

    // Writes pending store changes to disk now.
    void flush();

    // What the pages show about the stored settings (`settings-notices-changed` tells each
    // change).
    std::vector<std::string> notices() const { return notices_.sentences(); }

    // The Local API token of an older store that the secret store could not take at load.
    std::optional<std::string> unmigrated_api_token();
    // Drops it from the store, once the secret store holds a token.
    void forget_unmigrated_api_token();

private:
    // A change handed to the store, or why it cannot be.
    struct Committed {
        std::shared_ptr<kv_store::JsonStore> store;
        std::uint64_t revision = 0;
    };
    using Commit = std::expected<Committed, std::string>;

    std::optional<AppSettings> cached() const;
    void replace_cached_settings(const AppSettings& settings);
    AppSettings defaults_without_store();
    std::expected<std::shared_ptr<kv_store::JsonStore>, std::string> open_store();
    std::optional<nlohmann::json> read_stored_settings(kv_store::JsonStore& store);
    std::expected<std::uint64_t, std::string> store_settings(kv_store::JsonStore& store,
                                                             const AppSettings& settings);
    void keep_unreadable_copy(kv_store::JsonStore& store, const std::string& error);
    // The stored record, its unreadable fields replaced by their defaults and named in the
    // notices; none when no record can be read (the file is kept aside first).
    std::optional<AppSettings> read_stored_record(kv_store::JsonStore& store,
                                                  const nlohmann::json& stored, bool log_failure);
    // Strips the secrets, swaps the cache and hands the record to the store.
    Commit commit(AppSettings settings);
    void announce_change();
    // Waits for the file to hold the change, then emits `settings-changed`.
    std::expected<void, std::string> announce_when_saved(const Commit& committed);
    AppSettings finish_load(AppSettings settings);
    void take_over_legacy_token(AppSettings& settings, bool& changed);

    SettingsServiceOptions options_;
    SettingsNotices notices_;

    mutable std::shared_mutex cache_mutex_;
    std::unique_ptr<const AppSettings> cache_;  // none until the first load

    std::mutex load_mutex_;    // one first load at a time
    std::mutex write_mutex_;   // one whole write at a time
    std::mutex update_mutex_;  // one read-change-write at a time

    std::mutex store_mutex_;
    std::shared_ptr<kv_store::JsonStore> store_;
    std::optional<std::string> unreadable_file_;

    // Secrets an old store held that could not be moved into the secret store yet: they stay
    // in the file until a later load moves them.
    std::mutex pending_mutex_;
    std::map<std::string, std::string> unmigrated_api_keys_;
    std::optional<std::string> unmigrated_api_token_;
};

// Why the application does not start on a settings file that cannot be read; `reason` is
// "'PATH' cannot be read: WHY".
std::string unreadable_settings_file(std::string_view reason);

// `settings_store.json` in the data directory (the portable one in portable mode).
std::expected<std::filesystem::path, std::string> default_settings_store_path();

}  // namespace wim_dax::settings
