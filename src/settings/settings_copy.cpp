/*
 * Defines the copying, comparing and destroying of the held record here, where AppSettings is a
 * complete type, as make_unique and the unique_ptr destructor require.
 */
#include "settings/settings_copy.h"

#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::settings {

SettingsCopy::SettingsCopy() : record_(std::make_unique<AppSettings>(default_settings())) {}

SettingsCopy::SettingsCopy(const AppSettings& record)
    : record_(std::make_unique<AppSettings>(record)) {}

SettingsCopy::SettingsCopy(const SettingsCopy& other) : SettingsCopy(*other) {}

// Assigns into the existing allocation, so record_ stays non-null and a reference taken earlier
// through operator* still refers to this object's record.
SettingsCopy& SettingsCopy::operator=(const SettingsCopy& other) {
    *record_ = *other;
    return *this;
}

SettingsCopy::~SettingsCopy() = default;

bool SettingsCopy::operator==(const SettingsCopy& other) const {
    return *record_ == *other;
}

SettingsCopy read_copy(SettingsService& service) {
    return SettingsCopy(service.get_settings());
}

std::expected<void, std::string> write_copy(SettingsService& service, const SettingsCopy& copy) {
    return service.write_settings(*copy);
}

}  // namespace wim_dax::settings
