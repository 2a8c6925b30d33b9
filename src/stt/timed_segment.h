#pragma once

// The timed pieces of a transcript in whole milliseconds, as every engine family hands them on;
// the same record the spoken-edit rules read.

#include "text_rules/spoken_edits.h"

namespace wim_dax::stt {

using TimedSegment = text_rules::TimedSegment;

}  // namespace wim_dax::stt
