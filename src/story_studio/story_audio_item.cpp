/*
 * Turns library entries into JSON text and back through the shared JSON helpers. A single entry is
 * written in the default layout and the whole index indented, while both readers go through the
 * same parser and pass its error text on to the caller.
 */
#include "story_studio/story_audio_item.h"

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "story_studio/story_json.h"

namespace wim_dax::story_studio {

// The entries hold their paths as text, so writing them cannot fail.

std::string StoryAudioItem::serialize() const {
    return *bindings::write_json_text(*this);
}

std::expected<StoryAudioItem, std::string> StoryAudioItem::deserialize(std::string_view text) {
    return read_story_json<StoryAudioItem>(text);
}

std::string story_audio_index_text(const std::vector<StoryAudioItem>& items) {
    return *bindings::write_json_text(items, bindings::JsonForm::Declared,
                                      bindings::JsonLayout::Indented);
}

std::expected<std::vector<StoryAudioItem>, std::string> parse_story_audio_index(
    std::string_view text) {
    return read_story_json<std::vector<StoryAudioItem>>(text);
}

}  // namespace wim_dax::story_studio
