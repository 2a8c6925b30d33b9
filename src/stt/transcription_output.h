#pragma once

// A transcript as the manager gives it: the text and, when asked for, its timed segments.

#include <string>
#include <vector>

#include "stt/timed_segment.h"

namespace wim_dax::stt {

struct TranscriptionOutput {
    std::string text;
    std::vector<TimedSegment> segments;
};

}  // namespace wim_dax::stt
