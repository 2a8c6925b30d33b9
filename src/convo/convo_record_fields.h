#pragma once

// The boundary tables of the conversation records; their JSON and descriptions are made from
// these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "convo/convo_records.h"

namespace wim_dax::bindings {

template <>
struct EnumNames<convo::ConvoMode> {
    static constexpr std::string_view name = "ConvoMode";
    static constexpr std::string_view module_path = "convo";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 3> names{"selection", "settings_coach",
                                                           "files_context"};
};

#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)
// Nullable: a missing key reads as null.
#define WIM_DAX_NULLABLE(member) f(FieldInfo{#member, Presence::RequiredInArray}, r.member)

template <>
struct RecordTraits<convo::ConvoAvailability> {
    static constexpr std::string_view name = "ConvoAvailability";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(available);
        WIM_DAX_NULLABLE(reason);
        WIM_DAX_FIELD(helper_running);
    }
};

template <>
struct RecordTraits<convo::ConvoTranscriptItem> {
    static constexpr std::string_view name = "ConvoTranscriptItem";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(role);
        WIM_DAX_FIELD(text);
        WIM_DAX_FIELD(timestamp_ms);
        WIM_DAX_FIELD(has_audio);
    }
};

template <>
struct RecordTraits<convo::ConvoContextItem> {
    static constexpr std::string_view name = "ConvoContextItem";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(source_type);
        WIM_DAX_FIELD(content);
        f(FieldInfo{"char_count", Presence::Required, {}, "usize"}, r.char_count);
    }
};

template <>
struct RecordTraits<convo::ConvoActionSuggestion> {
    static constexpr std::string_view name = "ConvoActionSuggestion";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(action_type);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(payload);
    }
};

template <>
struct RecordTraits<convo::ConvoSessionState> {
    static constexpr std::string_view name = "ConvoSessionState";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(session_id);
        WIM_DAX_FIELD(mode);
        WIM_DAX_FIELD(transcript);
        WIM_DAX_FIELD(context_description);
        WIM_DAX_FIELD(voice_id);
        WIM_DAX_FIELD(speak_replies);
        WIM_DAX_FIELD(context_items);
        WIM_DAX_FIELD(suggested_actions);
    }
};

template <>
struct RecordTraits<convo::ConvoTurnResponse> {
    static constexpr std::string_view name = "ConvoTurnResponse";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_NULLABLE(user_text);
        WIM_DAX_FIELD(assistant_text);
        WIM_DAX_NULLABLE(audio_base64);
        WIM_DAX_FIELD(session_id);
        WIM_DAX_FIELD(suggested_actions);
    }
};

template <>
struct RecordTraits<convo::SettingsCatalogEntry> {
    static constexpr std::string_view name = "SettingsCatalogEntry";
    static constexpr std::string_view module_path = "convo";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(key);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(current_value);
        WIM_DAX_FIELD(category);
        WIM_DAX_FIELD(setting_section);
    }
};

template <>
struct RecordTraits<convo::ConvoAudioCaptureStatus> {
    static constexpr std::string_view name = "ConvoAudioCaptureStatus";
    static constexpr std::string_view module_path = "convo";
    static constexpr std::string_view docs = "Status of the convo audio capture.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(capturing);
    }
};

#undef WIM_DAX_NULLABLE
#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
