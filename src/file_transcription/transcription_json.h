#pragma once

// The JSON forms of a file transcription's result, keys in their record order.

#include <nlohmann/json.hpp>

#include "history/speech_analysis_services.h"

namespace wim_dax::file_transcription {

nlohmann::ordered_json timed_segment_json(const history::TimedSegment& segment);
nlohmann::ordered_json transcription_file_result_json(const history::TranscriptionFileResult& r);

}  // namespace wim_dax::file_transcription
