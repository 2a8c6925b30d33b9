#pragma once

#include <atomic>
#include <cstdint>

#include "platform/log/log.h"

namespace wim_dax::log {

// The level filter of the log file, shared by the whole process: 0 off, 1 error, 2 warn,
// 3 info, 4 debug, 5 trace (values above 5 count as 5). Starts at 4.
extern std::atomic<std::uint8_t> file_log_level;

// Whether the log file keeps a record of this level under the current filter.
bool file_log_allows(Level level);

}  // namespace wim_dax::log
