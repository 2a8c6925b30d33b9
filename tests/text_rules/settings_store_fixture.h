#pragma once

// A settings store for the tests of the text rules: the record under "settings" of
// settings_store.json in a temporary folder, with settings-changed announced after each store.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"
#include "text_rules/settings_access.h"

namespace wim_dax::text_rules::test {

class FileSettingsStore final : public SettingsAccess {
public:
    explicit FileSettingsStore(const settings::SettingsCopy& initial = {});

    settings::AppSettings get_settings() override;
    std::expected<void, std::string> update_settings(const SettingsChange& change) override;

    std::filesystem::path file() const { return home_.data_dir() / "settings_store.json"; }
    std::string file_text() const;
    wim_dax::test::EventRecorder& events() { return events_; }
    std::size_t stores() const { return stores_; }

private:
    void persist();

    std::mutex update_mutex_;

    wim_dax::test::TempHome home_;
    wim_dax::test::EventRecorder events_;
    settings::SettingsCopy current_;
    std::size_t stores_ = 0;
};

// Answers the same record on every read and stores nothing.
class FixedSettings final : public SettingsAccess {
public:
    explicit FixedSettings(const settings::SettingsCopy& record) : record_(record) {}

    settings::AppSettings get_settings() override;
    std::expected<void, std::string> update_settings(const SettingsChange&) override { return {}; }

private:
    settings::SettingsCopy record_;
};

}  // namespace wim_dax::text_rules::test
