#include "platform/log/console_sink.h"

namespace wim_dax::log {

void ConsoleSink::write(const Record& record) {
    if (!filter_.allows(record.level, record.target)) {
        return;
    }
    const std::string line = format_line(record) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

}  // namespace wim_dax::log
