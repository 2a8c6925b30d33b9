/*
 * Registers a sink with the logger for as long as the capture lives. Writes and reads meet at the
 * sink's mutex, and the queries search a copy taken through records(), so matching runs without
 * holding up a thread that logs.
 */
#include "support/log_capture.h"

#include <algorithm>

namespace wim_dax::test {

class LogCapture::Sink : public log::Sink {
public:
    void write(const log::Record& record) override {
        std::lock_guard lock(mutex);
        records.push_back({record.level, std::string(record.target), std::string(record.message)});
    }

    mutable std::mutex mutex;
    std::vector<CapturedLog> records;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    log::add_sink(sink_);
}

LogCapture::~LogCapture() {
    log::remove_sink(sink_);
}

std::vector<CapturedLog> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}

// The match is a case-sensitive substring of the message, never of the target; an empty text
// counts every record of the level.
std::size_t LogCapture::count(log::Level level, std::string_view text) const {
    const auto all = records();
    return static_cast<std::size_t>(std::ranges::count_if(all, [&](const CapturedLog& r) {
        return r.level == level && r.message.find(text) != std::string::npos;
    }));
}

bool LogCapture::contains(std::string_view text) const {
    const auto all = records();
    return std::ranges::any_of(
        all, [&](const CapturedLog& r) { return r.message.find(text) != std::string::npos; });
}

}  // namespace wim_dax::test
