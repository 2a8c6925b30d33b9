/*
 * Builds a reader that holds references, so each call returns the record as it stands under the
 * lock then.
 */
#include "support/locked_settings.h"

#include "settings/app_settings.h"

namespace wim_dax::test {

std::function<settings::AppSettings()> locked_reader(std::mutex& mutex,
                                                     const settings::AppSettings& record) {
    return [&mutex, &record] {
        std::lock_guard lock(mutex);
        return record;
    };
}

}  // namespace wim_dax::test
