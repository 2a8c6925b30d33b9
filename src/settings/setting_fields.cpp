// The accessors that settings/field/<name>.h declares, one set per declared setting.

#include "settings/app_settings.h"
#include "settings/settings_service.h"

namespace wim_dax::settings::field {

// Each setting gets three overloads. The two that take a record return references into it, valid
// only as long as that record, while the one that takes the service returns a copy the caller
// owns.
#define WIM_DAX_SETTING(name, type, ...)            \
    const type& name(const AppSettings& settings) { \
        return settings.name;                       \
    }                                               \
    type& name(AppSettings& settings) {             \
        return settings.name;                       \
    }                                               \
    type name(SettingsService& settings) {          \
        return settings.get_settings().name;        \
    }
#include "settings/app_settings_fields.def"

}  // namespace wim_dax::settings::field
