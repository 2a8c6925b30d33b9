/*
 * Keeps a settings record in memory and in a JSON file, and serves reads from the file, so a test
 * sees what was really stored. The constructor writes the initial record before anything can read
 * it. An update reads the file, changes that copy, writes it back, then counts and announces the
 * store.
 */
#include "settings_store_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "settings/settings_reader.h"
#include "settings/settings_types.h"
#include "settings/settings_writer.h"

namespace wim_dax::text_rules::test {

FileSettingsStore::FileSettingsStore(const settings::SettingsCopy& initial) : current_(initial) {
    persist();
}

settings::AppSettings FileSettingsStore::get_settings() {
    auto stored = settings::parse_json_text(file_text());
    if (!stored) {
        throw std::runtime_error(stored.error());
    }
    auto read = settings::deserialize_app_settings(stored->at("settings"));
    if (!read) {
        throw std::runtime_error(read.error());
    }
    return std::move(*read);
}

std::expected<void, std::string> FileSettingsStore::update_settings(const SettingsChange& change) {
    std::lock_guard lock(update_mutex_);
    settings::AppSettings settings = get_settings();
    if (auto changed = change(settings); !changed) {
        // A refused change returns before the record, the file, the count or the event is touched.
        return changed;
    }
    *current_ = std::move(settings);
    persist();
    ++stores_;
    (void)events_.emit("settings-changed", *settings::settings_to_json_value(*current_));
    return {};
}

std::string FileSettingsStore::file_text() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void FileSettingsStore::persist() {
    auto text = settings::stored_settings_text(*current_);
    if (!text) {
        throw std::runtime_error(text.error());
    }
    // The text goes to a neighbouring file whose stream closes with the inner block, before the
    // rename replaces the old record.
    const std::filesystem::path partial = file().string() + ".tmp";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << "{\"settings\":" << *text << "}";
    }
    std::filesystem::rename(partial, file());
}

settings::AppSettings FixedSettings::get_settings() {
    return *record_;
}

}  // namespace wim_dax::text_rules::test
