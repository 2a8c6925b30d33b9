#pragma once

// How a story render reaches speech synthesis: the one call it needs, registered in the
// application state. The running app registers the form that asks its speech manager; tests
// register their own.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/voice_presets.h"
#include "story_studio/render_queue.h"

namespace wim_dax::story_studio {

class StorySpeech {
public:
    virtual ~StorySpeech() = default;

    // Speaks `text` with `preset` and blocks until every chunk file is written, in order; the
    // caller owns and deletes them. Ends with "Story rendering was cancelled." once `cancel` is
    // raised.
    virtual std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const std::string& text, const std::optional<std::string>& locale,
        const std::optional<std::string>& voice_id, const settings::TtsVoicePreset& preset,
        std::string_view source, const StoryCancelFlag& cancel) = 0;
};

}  // namespace wim_dax::story_studio
