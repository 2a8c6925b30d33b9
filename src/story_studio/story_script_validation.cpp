/*
 * Turns a render request into a plan, or into the message of the first fault found. The steps
 * share one plan and depend on their order: the cast is resolved first because the script's
 * speakers are looked up in it, and the script lines and project key must be in place before the
 * sound tags are checked against the library. Style instructions and the two usage flags are
 * filled in last, when nothing can fail any more.
 */
#include "story_studio/story_script_validation.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_clip_metadata.h"
#include "story_studio/story_file_io.h"

namespace wim_dax::story_studio {
namespace {

using Failure = std::unexpected<std::string>;

// Keys are trimmed and ASCII-lower-cased, so "Anna" and " ANNA " collide as duplicates, while
// names that differ in the case of a non-ASCII letter stay separate. Script speakers must be
// folded the same way to be found. Messages use the trimmed name with its case kept.
std::expected<void, std::string> resolve_cast(const StoryRenderRequest& request,
                                              std::span<const settings::TtsVoicePreset> presets,
                                              StoryRenderPlan& plan) {
    if (request.cast.empty()) {
        return Failure("Add at least one character before rendering.");
    }
    for (const auto& member : request.cast) {
        const auto name = text::trim(member.character_name);
        if (name.empty()) {
            return Failure("Every cast member needs a character name.");
        }
        auto key = text::to_lower_ascii(name);
        if (plan.cast_presets.contains(key)) {
            return Failure(fmt::format("Duplicate character name '{}'.", name));
        }
        const auto preset_id = text::trim(member.preset_id);
        const auto preset = std::ranges::find(presets, preset_id, &settings::TtsVoicePreset::id);
        if (preset == presets.end()) {
            return Failure(fmt::format("Voice preset for '{}' is no longer available.", name));
        }
        // The plan holds its own copy of the preset, so it does not depend on the caller's span
        // afterwards.
        plan.cast_presets.emplace(std::move(key), *preset);
    }
    return {};
}

bool holds_text(const std::vector<StoryLineSegment>& segments) {
    return std::ranges::any_of(segments, [](const StoryLineSegment& segment) {
        return std::holds_alternative<StorySpokenText>(segment);
    });
}

// The result has three outcomes: an error, an empty optional for a blank line, which the caller
// skips but still counts, and a parsed line.
std::expected<std::optional<StoryScriptLine>, std::string> read_script_line(std::string_view raw,
                                                                            std::uint32_t number) {
    const auto line = text::trim(raw);
    if (line.empty()) {
        return std::nullopt;
    }
    // Only the first colon separates: "Anna: Wait: what?" gives the speaker "Anna" and the
    // dialogue "Wait: what?".
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        const auto speaker = text::trim(line.substr(0, colon));
        if (speaker.empty()) {
            return Failure(fmt::format("Line {} needs both a character and dialogue.", number));
        }
        auto segments = parse_story_sound_tags(text::trim(line.substr(colon + 1)), number);
        if (!segments) {
            return Failure(segments.error());
        }
        // A single sound tag is enough after a speaker; spoken text is not required here.
        if (segments->empty()) {
            return Failure(fmt::format("Line {} needs dialogue or a sound tag.", number));
        }
        return StoryScriptLine{number, std::string(speaker), std::move(*segments)};
    }
    auto segments = parse_story_sound_tags(line, number);
    if (!segments) {
        return Failure(segments.error());
    }
    // Without a colon nobody could speak the text, so any spoken piece, even beside a valid tag,
    // refuses the line.
    if (segments->empty() || holds_text(*segments)) {
        return Failure(fmt::format(
            "Line {} needs the format 'Character: dialogue' unless it contains only sound tags.",
            number));
    }
    return StoryScriptLine{number, std::nullopt, std::move(*segments)};
}

std::expected<void, std::string> read_script(std::string_view script, StoryRenderPlan& plan) {
    std::uint32_t number = 0;
    std::size_t start = 0;
    // The bound includes size(), so an empty script, or the empty rest after a final newline, is
    // still read as one blank line.
    while (start <= script.size()) {
        const auto end = std::min(script.find('\n', start), script.size());
        auto raw = script.substr(start, end - start);
        if (end < script.size() && raw.ends_with('\r')) {
            raw.remove_suffix(1);
        }
        ++number;
        auto line = read_script_line(raw, number);
        if (!line) {
            return Failure(line.error());
        }
        if (*line) {
            plan.lines.push_back(std::move(**line));
        }
        if (end == script.size()) {
            break;
        }
        start = end + 1;
    }
    if (plan.lines.empty()) {
        return Failure("Write at least one script line before rendering.");
    }
    // Speakers are checked only after the whole script has parsed, so a malformed later line is
    // reported before an unknown speaker on an earlier one.
    for (const auto& line : plan.lines) {
        if (line.speaker && !plan.cast_presets.contains(text::to_lower_ascii(*line.speaker))) {
            return Failure(
                fmt::format("'{}' appears in the script but is not in the cast.", *line.speaker));
        }
    }
    return {};
}

// The library is loaded even when the script has no tags, so a load failure ends validation in
// that case too. Needs project_key and lines to be set.
std::expected<void, std::string> resolve_sounds(StoryRenderPlan& plan) {
    auto items = load_story_audio_items();
    if (!items) {
        return Failure(items.error());
    }
    for (auto& item : *items) {
        if (item.kind == StoryAudioKind::Sound && item.project_id == plan.project_key) {
            plan.sound_list.insert_or_assign(item.id, std::move(item));
        }
    }
    for (const auto& line : plan.lines) {
        for (const auto& segment : line.segments) {
            const auto* tag = std::get_if<StorySoundTag>(&segment);
            if (tag == nullptr) {
                continue;
            }
            const auto sound = plan.sound_list.find(tag->id);
            if (sound == plan.sound_list.end()) {
                return Failure(
                    fmt::format("Sound '{}' is not in this project's Sound list.", tag->title));
            }
            // Only sounds the script refers to must have their file; another sound in the list may
            // lack it without stopping the render.
            if (!story_path_exists(sound->second.output_path)) {
                return Failure(fmt::format("Sound '{}' file is missing.", sound->second.title));
            }
        }
    }
    return {};
}

// White space alone does not fill a group: "[ ]" is passed over and the scan goes on after it,
// while "[ sigh ]" counts. A group that is never closed does not count. Inside a group a second
// opening character is ordinary content, so nesting is not tracked.
bool holds_group(std::string_view text, char open, char close) {
    bool inside = false;
    bool content = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = text::decode_utf8_at(text, pos);
        pos += c.length;
        if (!inside) {
            if (c.code == static_cast<char32_t>(open)) {
                inside = true;
                content = false;
            }
            continue;
        }
        if (text::is_white_space(c.code)) {
            continue;
        }
        if (c.code == static_cast<char32_t>(close)) {
            if (content) {
                return true;
            }
            inside = false;
            continue;
        }
        content = true;
    }
    return false;
}

}  // namespace

// Each bracket kind is scanned on its own, so a mixed pair such as "[sigh)" is no group.
bool holds_story_expression(std::string_view text) {
    return holds_group(text, '[', ']') || holds_group(text, '(', ')');
}

std::expected<StoryRenderPlan, std::string> validate_story_render(
    const StoryRenderRequest& request, std::span<const settings::TtsVoicePreset> presets) {
    StoryRenderPlan plan;
    if (auto cast = resolve_cast(request, presets, plan); !cast) {
        return Failure(cast.error());
    }
    if (auto script = read_script(request.script_text, plan); !script) {
        return Failure(script.error());
    }
    // The render id stands in only when the project id is absent; the slug is what library items
    // are compared with.
    plan.project_key = story_project_slug(request.project_id.value_or(request.render_id));
    if (auto sounds = resolve_sounds(plan); !sounds) {
        return Failure(sounds.error());
    }
    for (const auto& instruction : request.line_instructions) {
        const auto text = text::trim(instruction.style_instructions);
        // Script lines count from 1, so 0 can name none of them. If a number comes twice, the
        // later text that is not blank wins.
        if (instruction.line_number != 0 && !text.empty()) {
            plan.line_instructions.insert_or_assign(instruction.line_number, std::string(text));
        }
    }
    plan.inline_prompt_used = !plan.line_instructions.empty();
    // Sound tags are separate segments by now, so their own square brackets do not count as an
    // expression.
    plan.expression_tags_used = std::ranges::any_of(plan.lines, [](const StoryScriptLine& line) {
        return std::ranges::any_of(line.segments, [](const StoryLineSegment& segment) {
            const auto* spoken = std::get_if<StorySpokenText>(&segment);
            return spoken != nullptr && holds_story_expression(spoken->text);
        });
    });
    return plan;
}

}  // namespace wim_dax::story_studio
