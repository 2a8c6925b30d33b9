#pragma once

// A whole settings record held by value behind a pointer, for code that keeps, copies or writes a
// record but reads its fields through settings/field/<name>.h: it does not compile the record's
// definition, so a field added to the declarations leaves it alone.

#include <expected>
#include <memory>
#include <string>

#include "settings/settings_types.h"

namespace wim_dax::settings {

class SettingsService;

// Copies are deep; there is no move, so that no copy is ever empty.
class SettingsCopy {
public:
    SettingsCopy();  // every default
    explicit SettingsCopy(const AppSettings& record);
    SettingsCopy(const SettingsCopy& other);
    SettingsCopy& operator=(const SettingsCopy& other);
    ~SettingsCopy();

    AppSettings& operator*() { return *record_; }
    const AppSettings& operator*() const { return *record_; }

    bool operator==(const SettingsCopy& other) const;

private:
    std::unique_ptr<AppSettings> record_;
};

// The service's record now, as get_settings reads it.
SettingsCopy read_copy(SettingsService& service);
// Writes the whole record, as write_settings does.
std::expected<void, std::string> write_copy(SettingsService& service, const SettingsCopy& copy);

}  // namespace wim_dax::settings
