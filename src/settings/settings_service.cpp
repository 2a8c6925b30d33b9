#include "settings/settings_service.h"

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/app_settings.h"
#include "settings/settings_normalization.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace wim_dax::settings {
namespace {

constexpr std::string_view kLogTarget = "settings";
constexpr std::string_view kSettingsKey = "settings";
// What the file may hold besides the settings, in bytes of JSON text: other programs' members
// are kept up to this, and no further.
constexpr std::size_t kForeignMembersLimit = std::size_t{1} << 20;

// The four steps that need no secret store.
bool normalize_without_secrets(AppSettings& settings) {
    bool changed = normalize_translation_settings(settings);
    changed |= migrate_post_process_providers(settings);
    changed |= sync_llm_selection(settings);
    changed |= ensure_default_tts_presets(settings);
    changed |= migrate_earlier_default_bindings(settings);
    return changed;
}

}  // namespace

std::string unreadable_settings_file(std::string_view reason) {
    return fmt::format(
        "The settings file {}. Wim Dax leaves it as it is and does not start, so that nothing "
        "is done with other settings than yours; make the file readable (or move it away to "
        "begin anew) and start Wim Dax again.",
        reason);
}

std::expected<std::filesystem::path, std::string> default_settings_store_path() {
    auto data = core::app_data_dir();
    if (!data) {
        return data;
    }
    return *data / "settings_store.json";
}

SettingsService::SettingsService(SettingsServiceOptions options)
    : options_(std::move(options)), notices_(options_.events) {}

SettingsService::~SettingsService() = default;

std::optional<AppSettings> SettingsService::cached() const {
    std::shared_lock lock(cache_mutex_);
    if (!cache_) {
        return std::nullopt;
    }
    return *cache_;
}

void SettingsService::replace_cached_settings(const AppSettings& settings) {
    std::unique_lock lock(cache_mutex_);
    cache_ = std::make_unique<const AppSettings>(settings);
}

std::expected<std::shared_ptr<kv_store::JsonStore>, std::string> SettingsService::open_store() {
    std::lock_guard lock(store_mutex_);
    if (store_) {
        return store_;
    }
    if (unreadable_file_) {
        return std::unexpected(*unreadable_file_);
    }
    auto path = options_.store_path();
    if (!path) {
        log::error(kLogTarget, "Failed to initialize settings store: {}", path.error());
        return std::unexpected(path.error());
    }
    auto options = options_.store_options;
    options.members = {.own = {std::string(kSettingsKey)}, .foreign_bytes = kForeignMembersLimit};
    options.listener = &notices_;
    auto store = kv_store::JsonStore::open(*path, options);
    if (!store && store.error().unreadable_file) {
        // Never opened again in this run: a later open could read the file and then write the
        // record that was used meanwhile over it.
        unreadable_file_ = unreadable_settings_file(store.error().message);
        log::error(kLogTarget, "{}", *unreadable_file_);
        return std::unexpected(*unreadable_file_);
    }
    if (!store) {
        log::error(kLogTarget, "Failed to initialize settings store: {}", store.error().message);
        return std::unexpected(store.error().message);
    }
    store_ = *store;
    if ((*store)->kept_as_is()) {
        notices_.file_kept_as_is();
    }
    return store_;
}

std::optional<std::string> SettingsService::unreadable_file() {
    (void)open_store();
    std::lock_guard lock(store_mutex_);
    return unreadable_file_;
}

std::shared_ptr<kv_store::JsonStore> SettingsService::settings_store() {
    auto store = open_store();
    return store ? *store : nullptr;
}

void SettingsService::flush() {
    if (auto store = settings_store()) {
        (void)store->save();
    }
}

std::optional<std::string> SettingsService::unmigrated_api_token() {
    std::lock_guard lock(pending_mutex_);
    return unmigrated_api_token_;
}

void SettingsService::forget_unmigrated_api_token() {
    {
        std::lock_guard lock(pending_mutex_);
        unmigrated_api_token_.reset();
    }
    const auto settings = cached();
    if (auto store = settings_store(); store && settings) {
        (void)store_settings(*store, *settings);
    }
}

std::optional<nlohmann::json> SettingsService::read_stored_settings(kv_store::JsonStore& store) {
    return store.get(kSettingsKey);
}

std::expected<std::uint64_t, std::string> SettingsService::store_settings(
    kv_store::JsonStore& store, const AppSettings& settings) {
    auto value = settings_to_json_value(settings);
    if (!value) {
        log::error(kLogTarget, "Settings could not be converted for the store: {}", value.error());
        return std::unexpected(value.error());
    }
    std::lock_guard lock(pending_mutex_);
    if (!unmigrated_api_keys_.empty()) {
        (*value)["post_process_api_keys"] = unmigrated_api_keys_;
    }
    if (unmigrated_api_token_) {
        (*value)["http_api_token"] = *unmigrated_api_token_;
    }
    return store.set(std::string(kSettingsKey), std::move(*value));
}

void SettingsService::keep_unreadable_copy(kv_store::JsonStore& store, const std::string& error) {
    (void)store.save();  // the file on disk must be the one that was read
    auto copy = kv_store::keep_timestamped_copy(store.path(), "unreadable");
    if (copy) {
        log::warn(kLogTarget,
                  "The stored settings could not be read ({}); the file was copied to '{}' and "
                  "the defaults are used",
                  error, copy->string());
    } else {
        log::warn(kLogTarget,
                  "The stored settings could not be read ({}) nor copied aside ({}); the "
                  "defaults are used",
                  error, copy.error());
    }
}

std::optional<AppSettings> SettingsService::read_stored_record(kv_store::JsonStore& store,
                                                               const nlohmann::json& stored,
                                                               bool log_failure) {
    auto read = read_stored_settings_fields(stored);
    if (!read) {
        if (log_failure) {
            log::warn(kLogTarget, "Failed to parse settings: {}", read.error());
        }
        keep_unreadable_copy(store, read.error());
        return std::nullopt;
    }
    if (read->unread.empty()) {
        return std::move(read->settings);
    }
    for (const auto& field : read->unread) {
        log::warn(kLogTarget, "The stored value of {} could not be read ({}); its default is used",
                  field.key, field.error);
    }
    (void)store.save();
    auto copy = kv_store::keep_timestamped_copy(store.path(), "unreadable");
    if (copy) {
        log::warn(kLogTarget, "The settings file as it was read was copied to '{}'",
                  copy->string());
    } else {
        log::warn(kLogTarget, "The settings file as it was read could not be copied aside: {}",
                  copy.error());
    }
    (void)store_settings(store, read->settings);
    notices_.fields_unread(read->unread);
    return std::move(read->settings);
}

AppSettings SettingsService::defaults_without_store() {
    AppSettings settings = default_settings();
    normalize_without_secrets(settings);
    reconcile_api_key_status(settings);
    return settings;
}

void SettingsService::take_over_legacy_token(AppSettings& settings, bool& changed) {
    if (text::trim(settings.http_api_token).empty()) {
        return;
    }
    std::string token = std::exchange(settings.http_api_token, "");
    changed = true;
    if (options_.loopback_token == nullptr) {
        return;
    }
    auto moved = options_.loopback_token->get_or_create(token);
    std::lock_guard lock(pending_mutex_);
    if (moved) {
        unmigrated_api_token_.reset();
        return;
    }
    unmigrated_api_token_ = std::move(token);
    log::error(kLogTarget,
               "The Local API token of an older settings file could not be moved to the secret "
               "store: {}. It stays in the settings file until it can be moved.",
               moved.error());
}

AppSettings SettingsService::finish_load(AppSettings settings) {
    bool changed = normalize_without_secrets(settings);
    if (options_.secrets) {
        std::map<std::string, std::string> unmigrated;
        changed |= migrate_legacy_api_keys(settings, *options_.secrets, unmigrated);
        std::lock_guard lock(pending_mutex_);
        unmigrated_api_keys_ = std::move(unmigrated);
    }
    take_over_legacy_token(settings, changed);
    reconcile_api_key_status(settings);
    if (changed) {
        // Nobody was told of this record yet, so nothing waits for its save.
        (void)commit(settings);
        announce_change();
    }
    replace_cached_settings(settings);
    return settings;
}

AppSettings SettingsService::get_settings() {
    if (auto settings = cached()) {
        return std::move(*settings);
    }
    std::lock_guard loading(load_mutex_);
    if (auto settings = cached()) {
        return std::move(*settings);
    }
    auto store = settings_store();
    if (!store) {
        return defaults_without_store();
    }
    std::optional<AppSettings> settings;
    if (const auto stored = read_stored_settings(*store)) {
        settings = read_stored_record(*store, *stored, false);
    }
    if (!settings) {
        settings = default_settings();
        (void)store_settings(*store, *settings);
    }
    return finish_load(std::move(*settings));
}

AppSettings SettingsService::load_or_create_app_settings() {
    std::lock_guard loading(load_mutex_);
    auto store = settings_store();
    if (!store) {
        return defaults_without_store();
    }
    const auto stored = read_stored_settings(*store);
    auto read = stored ? read_stored_record(*store, *stored, true) : std::nullopt;
    if (!read) {
        AppSettings settings = default_settings();
        (void)store_settings(*store, settings);
        return finish_load(std::move(settings));
    }
    log::debug(kLogTarget, "Found existing settings in store");
    AppSettings settings = std::move(*read);
    bool added = false;
    for (const auto& [id, binding] : default_settings().bindings) {
        if (!settings.bindings.contains(id)) {
            log::debug(kLogTarget, "Adding missing binding: {}", id);
            settings.bindings.emplace(id, binding);
            added = true;
        }
    }
    if (added) {
        log::debug(kLogTarget, "Settings updated with new bindings");
        (void)store_settings(*store, settings);
    }
    return finish_load(std::move(settings));
}

SettingsService::Commit SettingsService::commit(AppSettings settings) {
    std::lock_guard writing(write_mutex_);
    settings.post_process_api_keys.clear();
    settings.http_api_token.clear();
    reconcile_api_key_status(settings);
    replace_cached_settings(settings);
    auto store = open_store();
    if (!store) {
        log::error(kLogTarget, "Settings change could not be persisted; keeping it in memory only");
        return std::unexpected(store.error());
    }
    auto revision = store_settings(**store, settings);
    if (!revision) {
        return std::unexpected(revision.error());
    }
    return Committed{.store = std::move(*store), .revision = *revision};
}

void SettingsService::announce_change() {
    if (options_.events != nullptr) {
        (void)options_.events->emit("settings-changed", nullptr);
    }
}

std::expected<void, std::string> SettingsService::announce_when_saved(const Commit& committed) {
    auto saved = committed ? committed->store->wait_saved(committed->revision)
                           : std::expected<void, std::string>(std::unexpected(committed.error()));
    // The record is in effect either way: every window and listener follows it.
    announce_change();
    if (!saved) {
        return std::unexpected(
            settings_not_saved(saved.error(), committed && committed->store->kept_as_is()));
    }
    return {};
}

std::expected<void, std::string> SettingsService::write_settings(AppSettings settings) {
    return announce_when_saved(commit(std::move(settings)));
}

std::expected<void, std::string> SettingsService::try_update_settings(
    const SettingsChange& change) {
    // The first load may write the record itself: it happens before the lock is taken.
    (void)get_settings();
    std::optional<Commit> committed;
    {
        std::lock_guard updating(update_mutex_);
        AppSettings copy = get_settings();
        if (auto changed = change(copy); !changed) {
            return changed;
        }
        committed = commit(std::move(copy));
    }
    return announce_when_saved(*committed);
}

void SettingsService::update_settings(const std::function<void(AppSettings&)>& change) {
    (void)try_update_settings([&](AppSettings& copy) {
        change(copy);
        return std::expected<void, std::string>();
    });
}

}  // namespace wim_dax::settings
