// The one part of the fixture that copies a whole record.
#include "meeting_analysis_fixture.h"

#include "settings/app_settings.h"

namespace wim_dax::test {

settings::AppSettings FakeAnalysisHost::get_settings() {
    std::lock_guard lock(mutex);
    return settings;
}

}  // namespace wim_dax::test
