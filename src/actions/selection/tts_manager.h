#pragma once

// What the selection actions use of the speech manager: speaking a request on a named command
// thread, and the last output it remembers for the speak-last-output action.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "actions/readback.h"

namespace wim_dax::actions::selection {

struct TtsSpeakRequest {
    std::string text;
    std::optional<std::string> locale;
    std::optional<std::string> preferred_voice_id;
    std::optional<std::string> voice_preset_id;
    std::optional<std::string> inline_voice_preset;
    std::optional<std::string> trigger;
    bool remember_last_output = false;
    bool operator==(const TtsSpeakRequest&) const = default;
};

struct RememberedOutput {
    std::string text;
    std::optional<std::string> locale;
};

inline constexpr std::string_view kShortcutPlaybackThread = "tts-shortcut-playback";

class TtsManager : public LastOutputMemory {
public:
    // Blocks until the request was spoken on the thread `thread_name`; fails with a sentence.
    virtual std::expected<void, std::string> speak(const TtsSpeakRequest& request,
                                                   std::string_view thread_name) = 0;
    // A copy of the remembered pair, read under the manager's lock.
    virtual std::optional<RememberedOutput> last_output() = 0;
};

}  // namespace wim_dax::actions::selection
