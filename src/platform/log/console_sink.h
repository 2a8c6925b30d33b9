#pragma once

#include <cstdio>

#include "platform/log/console_filter.h"
#include "platform/log/log.h"

namespace wim_dax::log {

// Writes the lines its filter allows to a console stream (standard output by default).
class ConsoleSink final : public Sink {
public:
    explicit ConsoleSink(ConsoleFilter filter, std::FILE* stream = stdout)
        : filter_(std::move(filter)), stream_(stream) {}

    void write(const Record& record) override;
    bool enabled(Level level, std::string_view target) const override {
        return filter_.allows(level, target);
    }

private:
    ConsoleFilter filter_;
    std::FILE* stream_;
};

}  // namespace wim_dax::log
