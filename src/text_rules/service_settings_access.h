#pragma once

// The text rules' view of the process-wide settings service.

#include <memory>

#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "text_rules/settings_access.h"

namespace wim_dax::text_rules {

class ServiceSettingsAccess final : public SettingsAccess {
public:
    explicit ServiceSettingsAccess(std::shared_ptr<settings::SettingsService> settings)
        : settings_(std::move(settings)) {}
    settings::AppSettings get_settings() override;
    std::expected<void, std::string> update_settings(const SettingsChange& change) override;
    // The last update is in effect, but the file could not take it.
    bool last_update_unsaved() const { return unsaved_; }

private:
    std::shared_ptr<settings::SettingsService> settings_;
    bool unsaved_ = false;
};

}  // namespace wim_dax::text_rules
