#pragma once

// The records every conversation command exchanges with the pages, with their JSON forms
// (members in declaration order, absent optionals as null), written from their tables.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::convo {

enum class ConvoMode { Selection, SettingsCoach, FilesContext };

std::string_view convo_mode_name(ConvoMode mode);
// The mode of a JSON name, or the decoder's unknown-variant message.
std::expected<ConvoMode, std::string> convo_mode_from_name(std::string_view name);

struct ConvoTranscriptItem {
    std::string id;
    std::string role;  // "user" or "assistant"
    std::string text;
    std::uint64_t timestamp_ms = 0;
    bool has_audio = false;
};

struct ConvoContextItem {
    std::string id;
    std::string label;
    std::string source_type;
    std::string content;
    std::uint64_t char_count = 0;  // bytes of `content`
};

struct ConvoActionSuggestion {
    std::string action_type;
    std::string label;
    std::string payload;
};

struct ConvoSessionState {
    std::string session_id;
    ConvoMode mode = ConvoMode::Selection;
    std::vector<ConvoTranscriptItem> transcript;
    std::string context_description;
    std::string voice_id;
    bool speak_replies = true;
    std::vector<ConvoContextItem> context_items;
    std::vector<ConvoActionSuggestion> suggested_actions;
};

struct ConvoTurnResponse {
    std::optional<std::string> user_text;
    std::string assistant_text;
    std::optional<std::string> audio_base64;
    std::string session_id;
    std::vector<ConvoActionSuggestion> suggested_actions;
};

struct ConvoAvailability {
    bool available = true;
    std::optional<std::string> reason;
    bool helper_running = false;
};

struct ConvoAudioCaptureStatus {
    bool capturing = false;
};

struct SettingsCatalogEntry {
    std::string key;
    std::string label;
    std::string description;
    std::string current_value;
    std::string category;
    std::string setting_section;
};

using Json = nlohmann::ordered_json;

Json to_json(const ConvoTranscriptItem& item);
Json to_json(const ConvoContextItem& item);
Json to_json(const std::vector<ConvoContextItem>& items);
Json to_json(const ConvoActionSuggestion& suggestion);
Json to_json(const ConvoSessionState& session);
Json to_json(const ConvoTurnResponse& response);
Json to_json(const ConvoAvailability& availability);
Json to_json(const SettingsCatalogEntry& entry);
Json to_json(const std::vector<SettingsCatalogEntry>& entries);
Json to_json(const ConvoAudioCaptureStatus& status);

// Milliseconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t now_unix_ms();

}  // namespace wim_dax::convo
