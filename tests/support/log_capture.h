#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace wim_dax::test {

struct CapturedLog {
    log::Level level;
    std::string target;
    std::string message;
};

// Keeps every log record written while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLog> records() const;
    // Records of that level whose message contains `text`.
    std::size_t count(log::Level level, std::string_view text) const;
    bool contains(std::string_view text) const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace wim_dax::test
