/*
 * Turns a transcription result into ordered JSON. Keys stay in the order they are assigned, so
 * moving an assignment changes the order in the output. transcription_file_result_json gathers the
 * pieces: the two lists are built first and moved in, a missing emotion becomes null, and a notice
 * is added only when the text marks undecoded stretches.
 */
#include "file_transcription/transcription_json.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "bindings/json/json_writer.h"
#include "history/subtitles_record_fields.h"
#include "stt/engines/undecoded_stretch.h"

namespace wim_dax::file_transcription {
namespace {

using Json = nlohmann::ordered_json;

Json speaker_segment_json(const history::SpeakerLabeledSegment& segment) {
    Json out;
    out["speaker_id"] = segment.speaker_id;
    out["start_ms"] = segment.start_ms;
    out["end_ms"] = segment.end_ms;
    out["text"] = segment.text;
    // A missing confidence is written as null, so the key is there in each segment.
    out["confidence"] = segment.confidence ? Json(*segment.confidence) : Json(nullptr);
    return out;
}

// What the result says of stretches the engine could not decode, whose place the transcript
// marks; nothing when every stretch was heard.
std::optional<std::string> undecoded_notice(const std::string& text) {
    // The count is read back from the marks in the text itself, so it holds only while the text
    // passed in still carries them.
    const std::size_t count = stt::engines::undecoded_stretches(text);
    if (count == 0) {
        return std::nullopt;
    }
    return count == 1 ? std::string(
                            "1 stretch of the recording could not be transcribed; the "
                            "transcript says where.")
                      : fmt::format(
                            "{} stretches of the recording could not be transcribed; the "
                            "transcript says where.",
                            count);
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
    // Both lists start as arrays: an untouched Json would be written as null, not as [].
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
    // Unlike emotion, the notice key is left out when there is nothing to say, so a reader must
    // test for it.
    if (const auto notice = undecoded_notice(result.text)) {
        out["notice"] = *notice;
    }
    return out;
}

}  // namespace wim_dax::file_transcription
