/*
 * Maps sound modes to their JSON names and back through one table indexed by the enum value.
 */
#pragma once

// The kind of a generated sound, with its JSON name.

#include <array>
#include <optional>
#include <string_view>

namespace wim_dax::story_studio {

enum class StorySoundMode { Sfx, Ambience, Music, Song, Composition };

// Must keep the order and length of the enum, since both directions convert by position. Parsing
// compares exactly: "music" gives Music, "Music" gives no value.
inline constexpr std::array<std::string_view, 5> kStorySoundModeNames = {"sfx", "ambience", "music",
                                                                         "song", "composition"};

inline constexpr std::string_view story_sound_mode_name(StorySoundMode mode) {
    return kStorySoundModeNames[static_cast<std::size_t>(mode)];
}

inline std::optional<StorySoundMode> parse_story_sound_mode(std::string_view name) {
    for (std::size_t i = 0; i < kStorySoundModeNames.size(); ++i) {
        if (kStorySoundModeNames[i] == name) {
            return static_cast<StorySoundMode>(i);
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::story_studio
