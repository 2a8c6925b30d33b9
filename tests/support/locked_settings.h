#pragma once

// A fixture's settings record kept in memory, read as an options struct's `get_settings` reads
// it: a copy taken under the fixture's lock. Defined apart, so that a fixture's header names the
// record without compiling it.

#include <functional>
#include <mutex>

#include "settings/settings_types.h"

namespace wim_dax::test {

// `record` and `mutex` must outlive the reader.
std::function<settings::AppSettings()> locked_reader(std::mutex& mutex,
                                                     const settings::AppSettings& record);

}  // namespace wim_dax::test
