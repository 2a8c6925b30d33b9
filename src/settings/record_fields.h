/*
 * Describes each settings record as a function that visits its members in a fixed order, handing a
 * visitor the member's description and a reference to the member itself. Because the record type
 * is a template parameter, one table serves both visitors that fill a record and visitors that
 * only read a const one. The top-level record's table is generated from the same list that
 * declares its fields. Two types whose JSON form a plain table can't express get their own reader,
 * and one of them its own writer, at the end.
 */
#pragma once

// The field tables of the settings records: key, declaration order and whether a missing key
// is an error; the top-level record's follows app_settings_fields.def. The readers, both JSON
// writers, the command catalogue's descriptions and the tests all walk these same tables.

#include <array>
#include <string_view>
#include <variant>

#include "bindings/record_traits.h"
#include "platform/json/json_source.h"
#include "settings/settings_types.h"

namespace wim_dax::settings {

using bindings::field_infos;
using bindings::FieldInfo;
using bindings::Presence;
using bindings::RecordTraits;
using bindings::sorted_field_order;
using bindings::with_field;

// Adds no condition of its own: a type satisfies it exactly when it satisfies BoundaryRecord.
template <typename T>
concept SettingsRecord = bindings::BoundaryRecord<T>;

}  // namespace wim_dax::settings

namespace wim_dax::bindings {

// The description takes its name from the member's spelling, so renaming a member changes the
// table too. __VA_OPT__ adds the comma only when more arguments follow: (priority) gives
// f(FieldInfo{"priority"}, r.priority), while (id, Presence::Required) gives f(FieldInfo{"id",
// Presence::Required}, r.id). The names f and r must exist where the macro is used.
#define WIM_DAX_FIELD(member, ...) f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}, r.member)
// The text comes second and goes to documented(); further arguments still land inside FieldInfo,
// after the name.
#define WIM_DAX_DOCUMENTED_FIELD(member, text, ...) \
    f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}.documented(text), r.member)

// The order of the calls in fields is the order a visitor sees, so moving a line changes the
// result of anything that follows the table.
template <>
struct RecordTraits<settings::ShortcutBinding> {
    static constexpr std::string_view name = "ShortcutBinding";
    static constexpr std::string_view module_path = "settings";
    // R is deduced as const or non-const from the argument, and the member is passed as an lvalue,
    // so a visitor can assign to it when the record is mutable.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(description, Presence::Required);
        WIM_DAX_FIELD(default_binding, Presence::Required);
        WIM_DAX_FIELD(current_binding, Presence::Required);
    }
};

// The last three members name no presence and so take FieldInfo's default, while the first three
// are marked as required.
template <>
struct RecordTraits<settings::PostProcessProvider> {
    static constexpr std::string_view name = "PostProcessProvider";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(base_url, Presence::Required);
        WIM_DAX_FIELD(allow_base_url_edit);
        WIM_DAX_FIELD(models_endpoint);
        WIM_DAX_FIELD(supports_structured_output);
    }
};

// A prompt has no optional part: all three members are marked as required.
template <>
struct RecordTraits<settings::LLMPrompt> {
    static constexpr std::string_view name = "LLMPrompt";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(prompt, Presence::Required);
    }
};

// module_path is a plain string independent of the C++ namespace: this type lives in settings, yet
// its path says "post_processing".
template <>
struct RecordTraits<settings::DictionaryEntry> {
    static constexpr std::string_view name = "DictionaryEntry";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(spoken, Presence::Required);
        WIM_DAX_FIELD(written, Presence::Required);
        WIM_DAX_FIELD(priority);
        WIM_DAX_FIELD(case_sensitive);
        WIM_DAX_FIELD(exact_only);
    }
};

// As in LLMPrompt, each member is marked as required.
template <>
struct RecordTraits<settings::ToneDefinition> {
    static constexpr std::string_view name = "ToneDefinition";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(instruction, Presence::Required);
    }
};

// Neither list is marked as required. The texts are data handed to the visitor, not comments, so
// editing one changes what the visitor receives.
template <>
struct RecordTraits<settings::WriteRuleMatchers> {
    static constexpr std::string_view name = "WriteRuleMatchers";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_DOCUMENTED_FIELD(bundle_ids, "Empty means the rule can match any app.");
        WIM_DAX_DOCUMENTED_FIELD(
            url_patterns, "Empty means no URL constraint. Patterns match normalized host+path.");
    }
};

// No override is marked as required, so a rule can name just those it changes.
template <>
struct RecordTraits<settings::WriteRuleOverrides> {
    static constexpr std::string_view name = "WriteRuleOverrides";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(stt_model_id);
        WIM_DAX_FIELD(stt_language);
        WIM_DAX_FIELD(translate_to_english);
        WIM_DAX_FIELD(tone_id);
        WIM_DAX_FIELD(post_process_prompt_id);
        WIM_DAX_FIELD(cleanup_level);
        WIM_DAX_FIELD(auto_submit);
        WIM_DAX_FIELD(paste_method);
        WIM_DAX_FIELD(append_trailing_space);
        WIM_DAX_FIELD(mute_while_recording);
        // The line breaks inside the text are part of the string, while the adjacent literals are
        // joined without any separator; each break or space has to be written out.
        WIM_DAX_DOCUMENTED_FIELD(
            force_post_process,
            "Force post-processing on/off when this rule matches, regardless of\n"
            "which shortcut was pressed. `None` keeps the action's default behavior\n"
            "(Transcribe = off, Transcribe-with-Post-Process = on).");
    }
};

// The keys for matchers and overrides are themselves required, although no field inside either is
// marked so.
template <>
struct RecordTraits<settings::WriteRule> {
    static constexpr std::string_view name = "WriteRule";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(name, Presence::Required);
        WIM_DAX_FIELD(enabled, Presence::Required);
        WIM_DAX_FIELD(priority, Presence::Required);
        WIM_DAX_FIELD(matchers, Presence::Required);
        WIM_DAX_FIELD(overrides, Presence::Required);
    }
};

// docs describes the type as a whole; among these tables only this one and WatchFolderConfig
// define it, so code that uses it must cope with its absence.
template <>
struct RecordTraits<settings::Snippet> {
    static constexpr std::string_view name = "Snippet";
    static constexpr std::string_view module_path = "snippets";
    static constexpr std::string_view docs =
        "A text expansion snippet: when the trigger phrase is spoken,\nit gets replaced with the "
        "full expansion text.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(trigger, Presence::Required);
        WIM_DAX_FIELD(expansion, Presence::Required);
        WIM_DAX_FIELD(enabled);
    }
};

// Only id and path are marked as required; the format, the health flag and both switches fall
// under FieldInfo's default presence.
template <>
struct RecordTraits<settings::WatchFolderConfig> {
    static constexpr std::string_view name = "WatchFolderConfig";
    static constexpr std::string_view module_path = "settings";
    static constexpr std::string_view docs =
        "One watched folder entry. The `id` is generated client-side (uuid)\nso settings writes "
        "from the UI never collide with concurrent watcher\nevents for the same folder.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(path, Presence::Required);
        WIM_DAX_FIELD(output_format);
        WIM_DAX_DOCUMENTED_FIELD(
            missing,
            "Runtime health exposed to the UI. This is recomputed when the app\n"
            "lists watch folders so stale deleted folders do not look active.");
        WIM_DAX_DOCUMENTED_FIELD(delete_after,
                                 "When true, the source audio file is deleted after a successful\n"
                                 "transcription. Defaults to false because losing recordings to a\n"
                                 "silent typo would be very bad.");
        WIM_DAX_DOCUMENTED_FIELD(
            enabled,
            "Soft on/off for the row in the UI. The watcher service skips\n"
            "disabled rows entirely so users can pause without removing them.");
    }
};

// No member is marked as required. The older key `rate` isn't listed, because the table names the
// member tempo_rate; accepting that key is the job of the WiderReader declared below.
template <>
struct RecordTraits<settings::TtsVoiceTuningSettings> {
    static constexpr std::string_view name = "TtsVoiceTuningSettings";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(tempo_rate);
        WIM_DAX_FIELD(expressiveness);
        WIM_DAX_FIELD(exaggeration);
        WIM_DAX_FIELD(randomness);
        WIM_DAX_FIELD(guidance);
        WIM_DAX_FIELD(stability);
        WIM_DAX_FIELD(repetition_penalty);
        WIM_DAX_FIELD(style_instructions);
        WIM_DAX_FIELD(advanced_overrides);
    }
};

// The voice details are left without a presence, while the label, the provider and the model must
// be given.
template <>
struct RecordTraits<settings::TtsVoicePreset> {
    static constexpr std::string_view name = "TtsVoicePreset";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
        WIM_DAX_FIELD(voice_id);
        WIM_DAX_FIELD(voice_profile_id);
        WIM_DAX_FIELD(voice_label_snapshot);
        WIM_DAX_FIELD(locale_snapshot);
        // Expands to f(FieldInfo{"tuning", Presence::Required, "style"}, r.tuning). The third
        // value is positional, so the presence has to be written out before it.
        WIM_DAX_FIELD(tuning, Presence::Required, "style");
    }
};

// Differs from TtsVoicePreset in two ways: there is no id, and the label isn't marked as required.
// The other members match in order and presence, so a change to one table usually concerns both.
template <>
struct RecordTraits<settings::TtsVoicePresetInput> {
    static constexpr std::string_view name = "TtsVoicePresetInput";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
        WIM_DAX_FIELD(voice_id);
        WIM_DAX_FIELD(voice_profile_id);
        WIM_DAX_FIELD(voice_label_snapshot);
        WIM_DAX_FIELD(locale_snapshot);
        WIM_DAX_FIELD(tuning, Presence::Required, "style");
    }
};

// The struct and this table include the same .def list, so a setting added there gets both its
// member and its entry here, in the same order.
template <>
struct RecordTraits<settings::AppSettings> {
    static constexpr std::string_view name = "AppSettings";
    static constexpr std::string_view module_path = "settings";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
// Unpacks the parenthesised wire argument: written next to it, the macro name turns the
// parentheses into a call. An empty () leaves just the name in FieldInfo, while
// (Presence::Required) adds a comma and that value.
#define WIM_DAX_WIRE(...) __VA_OPT__(, ) __VA_ARGS__
// Uses only member, wire and text; the other six parameters are there to match the shape of the
// entries, each of which must supply all nine arguments.
#define WIM_DAX_SETTING(member, type, value, normalisation, group, access, wire, setter, text) \
    f(FieldInfo{#member WIM_DAX_WIRE wire}.documented(text), r.member);
#include "settings/app_settings_fields.def"
#undef WIM_DAX_WIRE
    }
};

#undef WIM_DAX_FIELD
#undef WIM_DAX_DOCUMENTED_FIELD

// Tunings are read in the older layout: every key optional, `rate` for the tempo, and some
// values also taken from the overrides.
template <>
struct WiderReader<settings::TtsVoiceTuningSettings> {
    // Fills out in place and returns only success or an error. The specialisation must be declared
    // before its first use, or the primary template would be chosen, so code that reads tunings
    // needs this header.
    static json::ReadResult<void> read(json::JsonSource& source,
                                       settings::TtsVoiceTuningSettings& out);
};

// A style control value travels as {"kind": "number" | "boolean" | "text", "value": payload},
// and is also read from the array ["kind", payload].
template <>
struct WiderReader<settings::TtsStyleControlValue> {
    // As above, the result goes to out; the kind has to be known before the payload can be stored
    // as the right type.
    static json::ReadResult<void> read(json::JsonSource& source,
                                       settings::TtsStyleControlValue& out);
};

// Writes the tagged object form, with "kind" before "value": a flag that is set becomes {"kind":
// "boolean", "value": true}.
template <>
struct OwnWriter<settings::TtsStyleControlValue> {
    static constexpr std::string_view name = "TtsStyleControlValue";
    // Indexed by the variant's index(), so the order must be that of its alternatives: float,
    // bool, string. A new alternative needs a name here and a branch in write.
    static constexpr std::array<std::string_view, 3> kKinds{"number", "boolean", "text"};

    // Works with any W that offers the calls used below. The status parameter is unnamed because
    // this writer has no failure of its own to report.
    template <typename W, typename Status>
    static void write(W& w, Status&, const settings::TtsStyleControlValue& value) {
        w.begin_object();
        w.key("kind");
        w.string(kKinds[value.value.index()]);
        w.key("value");
        // get_if gives null when another alternative is held, so the tests fall through to the
        // string. std::get would throw for any type not handled above, rather than write a wrong
        // payload.
        if (const auto* number = std::get_if<float>(&value.value)) {
            w.f32(*number);
        } else if (const auto* flag = std::get_if<bool>(&value.value)) {
            w.boolean(*flag);
        } else {
            w.string(std::get<std::string>(value.value));
        }
        w.end_object();
    }
};

}  // namespace wim_dax::bindings
