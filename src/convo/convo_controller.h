#pragma once

// The conversation controller: the one table of conversation sessions, the conversation
// microphone capture and the speech-to-speech helper slot. Sessions live in memory only, from
// the command that prepares them until the application exits.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convo/audio_capture.h"
#include "convo/convo_records.h"
#include "convo/personaplex_helper.h"
#include "llm/chat_call.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"

namespace wim_dax::secrets {
class SecretStore;
}
namespace wim_dax::text_rules {
class DesktopText;
}
namespace wim_dax::dialogs {
class Dialogs;
}

namespace wim_dax::convo {

// What the controller reaches of the running application.
struct ConvoServices {
    std::function<settings::SettingsCopy()> get_settings;
    std::shared_ptr<secrets::SecretStore> secrets;
    std::shared_ptr<text_rules::DesktopText> desktop;
    std::shared_ptr<dialogs::Dialogs> dialogs;
    // The network limits of a text turn's request.
    llm::LlmHttpLimits http;
    // The sound server: the capture's default input and the reply's output.
    std::shared_ptr<platform::audio::AudioHost> audio;
    std::chrono::milliseconds capture_reply_timeout = std::chrono::seconds(5);
    HelperOptions helper;
};

// "Session {id} not found"
std::string session_not_found(std::string_view session_id);

class ConvoController {
public:
    explicit ConvoController(ConvoServices services);
    ~ConvoController();
    ConvoController(const ConvoController&) = delete;
    ConvoController& operator=(const ConvoController&) = delete;

    const ConvoServices& services() const { return services_; }

    // Sessions
    ConvoSessionState prepare_session(ConvoMode mode, std::optional<std::string> voice_id,
                                      std::optional<std::string> context);
    std::expected<ConvoSessionState, std::string> get_session(const std::string& session_id);
    std::expected<ConvoSessionState, std::string> reset_session(const std::string& session_id);
    std::expected<void, std::string> update_speak_replies(const std::string& session_id,
                                                          bool enabled);

    // Runs `change` on the session under the table's lock; the lookup's error when it is
    // missing. `change` does no file, network or dialog work.
    template <typename Change>
    auto with_session(const std::string& session_id, Change&& change)
        -> std::expected<decltype(change(std::declval<ConvoSessionState&>())), std::string> {
        const std::lock_guard lock(sessions_mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return std::unexpected(session_not_found(session_id));
        }
        if constexpr (std::is_void_v<decltype(change(found->second))>) {
            change(found->second);
            return {};
        } else {
            return change(found->second);
        }
    }

    // Context items
    std::expected<ConvoContextItem, std::string> add_context_item(const std::string& session_id,
                                                                  std::string label,
                                                                  std::string source_type,
                                                                  std::string content);
    std::expected<void, std::string> remove_context_item(const std::string& session_id,
                                                         const std::string& item_id);
    std::expected<std::vector<ConvoContextItem>, std::string> list_context_items(
        const std::string& session_id);
    std::expected<std::vector<ConvoContextItem>, std::string> pick_files_context(
        const std::string& session_id);
    std::expected<std::vector<ConvoContextItem>, std::string> pick_folder_context(
        const std::string& session_id);
    std::expected<std::optional<std::string>, std::string> capture_selection();
    std::expected<std::string, std::string> get_clipboard_text();

    // The settings coach's catalogue with the current values.
    std::expected<std::vector<SettingsCatalogEntry>, std::string> build_settings_catalog();

    // The microphone capture of spoken turns and voice samples.
    ConvoAudioCapture& capture() { return capture_; }

    // The speech-to-speech helper.
    PersonaPlexHelper& helper() { return helper_; }
    ConvoAvailability check_availability();

    // One spoken turn answered by the helper, from a WAV recording.
    std::expected<ConvoTurnResponse, std::string> send_audio_turn(
        const std::string& session_id, const std::vector<std::uint8_t>& wav_bytes,
        const std::optional<std::string>& context);

    // Plays a reply's Base64 WAV on a thread of its own; failures are only logged.
    void play_audio_reply(std::string audio_base64);

    // One typed turn answered by the post-processing provider.
    std::expected<ConvoTurnResponse, std::string> send_text_turn(
        const std::string& session_id, const std::string& text,
        const std::optional<std::string>& context);

private:
    ConvoServices services_;
    std::mutex sessions_mutex_;
    std::map<std::string, ConvoSessionState> sessions_;
    ConvoAudioCapture capture_;
    PersonaPlexHelper helper_;
};

}  // namespace wim_dax::convo
