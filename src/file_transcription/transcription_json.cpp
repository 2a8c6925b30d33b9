#include "file_transcription/transcription_json.h"

#include "bindings/json/json_writer.h"
#include "history/subtitles_record_fields.h"

namespace wim_dax::file_transcription {
namespace {

using Json = nlohmann::ordered_json;

Json speaker_segment_json(const history::SpeakerLabeledSegment& segment) {
    Json out;
    out["speaker_id"] = segment.speaker_id;
    out["start_ms"] = segment.start_ms;
    out["end_ms"] = segment.end_ms;
    out["text"] = segment.text;
    out["confidence"] = segment.confidence ? Json(*segment.confidence) : Json(nullptr);
    return out;
}

Json emotion_json(const history::EmotionResult& emotion) {
    Json scores = Json::array();
    for (const auto& score : emotion.scores) {
        Json entry;
        entry["label"] = score.label;
        entry["score"] = score.score;
        scores.push_back(std::move(entry));
    }
    Json out;
    out["source_model_id"] = emotion.source_model_id;
    out["top_label"] = emotion.top_label;
    out["top_score"] = emotion.top_score;
    out["scores"] = std::move(scores);
    return out;
}

}  // namespace

Json timed_segment_json(const history::TimedSegment& segment) {
    return *bindings::write_json_value(segment);
}

Json transcription_file_result_json(const history::TranscriptionFileResult& result) {
    Json segments = Json::array();
    for (const auto& segment : result.segments) {
        segments.push_back(timed_segment_json(segment));
    }
    Json speakers = Json::array();
    for (const auto& segment : result.speaker_segments) {
        speakers.push_back(speaker_segment_json(segment));
    }
    Json out;
    out["text"] = result.text;
    out["segments"] = std::move(segments);
    out["speaker_segments"] = std::move(speakers);
    out["emotion"] = result.emotion ? emotion_json(*result.emotion) : Json(nullptr);
    return out;
}

}  // namespace wim_dax::file_transcription
