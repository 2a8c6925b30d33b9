#include "platform/log/file_log_level.h"

namespace wim_dax::log {

std::atomic<std::uint8_t> file_log_level{4};

bool file_log_allows(Level level) {
    const auto filter = file_log_level.load(std::memory_order_relaxed);
    return level != Level::Off && static_cast<std::uint8_t>(level) <= filter;
}

}  // namespace wim_dax::log
