// Reading the labelled segments stored with an entry.
#include <array>

#include "history/json_fields.h"
#include "history/speaker_analysis.h"

namespace wim_dax::history {
namespace {

using json::JsonSource;

// The table holds references into out, so out must be declared before it and outlive the read.
// Only confidence may be absent; it then stays empty.
json::ReadResult<SpeakerLabeledSegment> read_segment(JsonSource& source) {
    SpeakerLabeledSegment out;
    const std::array fields = {
        JsonField{"speaker_id", true, into(out.speaker_id, read_json_string)},
        JsonField{"start_ms", true, into(out.start_ms, read_json_u64)},
        JsonField{"end_ms", true, into(out.end_ms, read_json_u64)},
        JsonField{"text", true, into(out.text, read_json_string)},
        JsonField{"confidence", false, into(out.confidence, read_json_optional_f32)},
    };
    // A failed read returns the error alone, so a half-filled segment never reaches the caller.
    if (auto read = read_json_object(source, fields); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

}  // namespace

std::expected<std::vector<SpeakerLabeledSegment>, std::string> parse_speaker_segments(
    std::string_view text) {
    std::vector<SpeakerLabeledSegment> segments;
    auto read = read_json_text(text, [&](JsonSource& source) -> json::ReadResult<void> {
        // The kind is checked before the loop, so a text whose top value is an object fails here
        // and no element is read.
        if (auto kind = json::expect_kind(source, JsonSource::Kind::Array, "a sequence"); !kind) {
            return kind;
        }
        return json::for_each_element(source, [&]() -> json::ReadResult<void> {
            auto segment = read_segment(source);
            if (!segment) {
                return std::unexpected(segment.error());
            }
            // Segments are appended in the order of the array, which is the order the caller gets.
            segments.push_back(std::move(*segment));
            return {};
        });
    });
    // One bad element fails the whole text: the segments gathered before it are dropped with the
    // local vector.
    if (!read) {
        return std::unexpected(read.error());
    }
    return segments;
}

}  // namespace wim_dax::history
