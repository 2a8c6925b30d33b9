#include "convo/convo_records.h"

#include <array>
#include <chrono>

#include "platform/json/json_source.h"

namespace wim_dax::convo {
namespace {

constexpr std::array<std::string_view, 3> kModeNames = {"selection", "settings_coach",
                                                        "files_context"};

template <typename T>
Json list_json(const std::vector<T>& items) {
    auto list = Json::array();
    for (const auto& item : items) {
        list.push_back(to_json(item));
    }
    return list;
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

std::string_view convo_mode_name(ConvoMode mode) {
    return kModeNames[static_cast<std::size_t>(mode)];
}

std::expected<ConvoMode, std::string> convo_mode_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kModeNames.size(); ++i) {
        if (kModeNames[i] == name) {
            return static_cast<ConvoMode>(i);
        }
    }
    return std::unexpected(json::unknown_variant_message(name, kModeNames));
}

Json to_json(const ConvoTranscriptItem& item) {
    return Json{{"id", item.id},
                {"role", item.role},
                {"text", item.text},
                {"timestamp_ms", item.timestamp_ms},
                {"has_audio", item.has_audio}};
}

Json to_json(const ConvoContextItem& item) {
    return Json{{"id", item.id},
                {"label", item.label},
                {"source_type", item.source_type},
                {"content", item.content},
                {"char_count", item.char_count}};
}

Json to_json(const std::vector<ConvoContextItem>& items) {
    return list_json(items);
}

Json to_json(const ConvoActionSuggestion& suggestion) {
    return Json{{"action_type", suggestion.action_type},
                {"label", suggestion.label},
                {"payload", suggestion.payload}};
}

Json to_json(const ConvoSessionState& session) {
    return Json{{"session_id", session.session_id},
                {"mode", convo_mode_name(session.mode)},
                {"transcript", list_json(session.transcript)},
                {"context_description", session.context_description},
                {"voice_id", session.voice_id},
                {"speak_replies", session.speak_replies},
                {"context_items", list_json(session.context_items)},
                {"suggested_actions", list_json(session.suggested_actions)}};
}

Json to_json(const ConvoTurnResponse& response) {
    return Json{{"user_text", optional_text(response.user_text)},
                {"assistant_text", response.assistant_text},
                {"audio_base64", optional_text(response.audio_base64)},
                {"session_id", response.session_id},
                {"suggested_actions", list_json(response.suggested_actions)}};
}

Json to_json(const ConvoAvailability& availability) {
    return Json{{"available", availability.available},
                {"reason", optional_text(availability.reason)},
                {"helper_running", availability.helper_running}};
}

Json to_json(const SettingsCatalogEntry& entry) {
    return Json{{"key", entry.key},
                {"label", entry.label},
                {"description", entry.description},
                {"current_value", entry.current_value},
                {"category", entry.category},
                {"setting_section", entry.setting_section}};
}

Json to_json(const std::vector<SettingsCatalogEntry>& entries) {
    return list_json(entries);
}

Json capture_status_json(bool capturing) {
    return Json{{"capturing", capturing}};
}

std::uint64_t now_unix_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace wim_dax::convo
