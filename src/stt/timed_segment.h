#pragma once

// The timed pieces of a transcript in whole milliseconds, as every engine family hands them on.

#include <cstdint>
#include <string>

namespace wim_dax::stt {

struct TimedSegment {
    std::string text;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;

    bool operator==(const TimedSegment&) const = default;
};

}  // namespace wim_dax::stt
