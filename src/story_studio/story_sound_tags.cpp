/*
 * Splits one script line into spoken text and sound tags, kept in their order. A scan finds each
 * tag, stores the text before it, then reads the tag's attributes into a segment; the first bad
 * tag ends the parse with a message that names the line. Brackets that do not match the tag
 * pattern, such as [sigh], stay in the spoken text.
 */
#include "story_studio/story_sound_tags.h"

#include <map>
#include <optional>

#include <fmt/core.h>
#include <re2/re2.h>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::story_studio {
namespace {

// RE2's \s is ASCII only, so the Unicode White_Space set is spelled out.
constexpr const char* kTagPattern =
    R"(\[sound[\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F})"
    R"(\x{3000}]+([^\]\n]{1,512})\])";
// Values need double quotes and have no escape for a quote inside; an unquoted id=rain is not seen
// as an attribute.
constexpr const char* kAttributePattern = R"re(([A-Za-z_][A-Za-z0-9_-]*)="([^"]*)")re";

// Built once for the process; RE2 objects are safe to share between threads.
const RE2& tag_pattern() {
    static const RE2 pattern(kTagPattern);
    return pattern;
}

const RE2& attribute_pattern() {
    static const RE2 pattern(kAttributePattern);
    return pattern;
}

// Names are lower-cased and the last of a repeated name wins: id="a" ID="b" leaves only id with
// "b". Text between attributes is skipped.
std::map<std::string, std::string> tag_attributes(std::string_view body) {
    std::map<std::string, std::string> attributes;
    re2::StringPiece rest(body.data(), body.size());
    std::string name;
    std::string value;
    while (RE2::FindAndConsume(&rest, attribute_pattern(), &name, &value)) {
        attributes.insert_or_assign(text::to_lower_ascii(name), value);
    }
    return attributes;
}

// The view points into the map, so the map must outlive it; read_tag copies what it keeps.
std::optional<std::string_view> attribute(const std::map<std::string, std::string>& attributes,
                                          const std::string& name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
        return std::nullopt;
    }
    return found->second;
}

void append_text(std::vector<StoryLineSegment>& pieces, std::string_view text) {
    const auto trimmed = text::trim(text);
    if (!trimmed.empty()) {
        pieces.emplace_back(StorySpokenText{std::string(trimmed)});
    }
}

std::expected<StorySoundTag, std::string> read_tag(std::string_view body,
                                                   std::uint32_t line_number) {
    const auto attributes = tag_attributes(body);
    const auto id = text::trim(attribute(attributes, "id").value_or(""));
    if (id.empty()) {
        return std::unexpected(fmt::format("Line {} has a sound tag without an id.", line_number));
    }
    StorySoundTag tag{.id = std::string(id)};
    // A tag without a mode is an insert, but an empty mode="" is refused like any unknown one.
    // Case and outer blanks do not matter.
    if (const auto mode = attribute(attributes, "mode")) {
        const auto name = text::to_lower_ascii(text::trim(*mode));
        if (name == "overlay") {
            tag.overlay = true;
        } else if (name != "insert") {
            return std::unexpected(
                fmt::format("Line {} has an unsupported sound tag mode '{}'.", line_number, name));
        }
    }
    const auto title = text::trim(attribute(attributes, "title").value_or(""));
    tag.title = title.empty() ? tag.id : std::string(title);
    return tag;
}

}  // namespace

std::expected<std::vector<StoryLineSegment>, std::string> parse_story_sound_tags(
    std::string_view text, std::uint32_t line_number) {
    std::vector<StoryLineSegment> pieces;
    const re2::StringPiece input(text.data(), text.size());
    std::size_t previous_end = 0;
    re2::StringPiece match[2];
    // For Hi [sound id="x"] there, the tag starts at 3 and is 14 long, so previous_end becomes 17
    // and the pieces are "Hi", the tag and "there".
    while (previous_end <= text.size() &&
           tag_pattern().Match(input, previous_end, text.size(), RE2::UNANCHORED, match, 2)) {
        const auto start = static_cast<std::size_t>(match[0].data() - text.data());
        append_text(pieces, text.substr(previous_end, start - previous_end));
        auto tag = read_tag(std::string_view(match[1].data(), match[1].size()), line_number);
        if (!tag) {
            return std::unexpected(tag.error());
        }
        pieces.emplace_back(std::move(*tag));
        previous_end = start + match[0].size();
    }
    // Text after the last tag, or the whole input when there is none; a blank input gives an empty
    // list, not an error.
    append_text(pieces, text.substr(previous_end));
    return pieces;
}

}  // namespace wim_dax::story_studio
