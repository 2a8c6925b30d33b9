#include "convo_fixture.h"

#include "settings/app_settings.h"

namespace wim_dax::convo::test {

// The controller takes the record by value, which needs its definition: only this unit has it.
std::function<settings::AppSettings()> ConvoFixture::settings_reader() {
    return [this] {
        const std::lock_guard lock(settings_mutex_);
        return *settings_;
    };
}

}  // namespace wim_dax::convo::test
