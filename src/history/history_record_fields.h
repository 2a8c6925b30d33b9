/*
 * Maps the history enums to their text values and lists, for each history record, the fields that
 * cross the boundary. A record's table is a static `fields` function that calls a visitor once per
 * field, passing a FieldInfo and a reference to the member, so one list serves reading, writing
 * and describing, and the visitor decides which. The tables hold no state; a record nested in
 * another is reached through its own specialization. A specialization must be declared before the
 * first use that would instantiate the primary template, so code that converts one of these types
 * needs this header included ahead of that use.
 */
#pragma once

// The boundary tables of the history records and their value sets; the entry's JSON, the
// metadata column text, the descriptions and the page types are made from these. A nullable
// field without default reads a missing key as null.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "history/dictation_stats.h"
#include "history/history_entry.h"
#include "history/history_manager.h"

namespace wim_dax::bindings {

// Expects a record `r` and a visitor `f` in scope. The member's spelling becomes the key through
// `#member`, so renaming a struct member also renames its key: after such a rename, text written
// earlier no longer matches, and a nullable field would quietly read as null. Because `r` has a
// template type, a misspelled member is reported only once `fields` is instantiated. Undefined
// again at the end of the header so that the name does not leak into its includers.
#define WIM_DAX_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct EnumNames<history::ContextCaptureStatus> {
    static constexpr std::string_view name = "ContextCaptureStatus";
    static constexpr std::string_view module_path = "screen_context";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // The count is part of the array type and has to move with the list. Nine texts in an array of
    // 8 do not compile, but raising the count to 9 without adding a text does: the ninth element
    // is then an empty string_view.
    static constexpr std::array<std::string_view, 8> names{
        "ready",    "pending",      "stale",       "permission_denied",
        "disabled", "excluded_app", "paused_idle", "failed"};
};

template <>
struct EnumNames<history::FieldSnapshotStatus> {
    static constexpr std::string_view name = "FieldSnapshotStatus";
    static constexpr std::string_view module_path = "managers::history";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 5> names{"not_requested", "pending", "captured",
                                                           "skipped", "failed"};
};

template <>
struct EnumNames<history::DisplayTitleSource> {
    static constexpr std::string_view name = "DisplayTitleSource";
    static constexpr std::string_view module_path = "managers::history";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 4> names{"timestamp", "heuristic", "llm", "user"};
};

template <>
struct EnumNames<history::SpeakerAnalysisStatus> {
    static constexpr std::string_view name = "SpeakerAnalysisStatus";
    static constexpr std::string_view module_path = "managers::history";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 4> names{"not_analyzed", "running", "complete",
                                                           "failed"};
};

template <>
struct EnumNames<history::MarkdownExportStatus> {
    static constexpr std::string_view name = "MarkdownExportStatus";
    static constexpr std::string_view module_path = "managers::history";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Texts are distinct only within one set: "pending" and "failed" also occur among the field
    // snapshot states and "complete" among the speaker states, so a text can be turned back into a
    // value only when its enum type is known.
    static constexpr std::array<std::string_view, 5> names{"not_requested", "pending", "complete",
                                                           "skipped", "failed"};
};

template <>
struct EnumNames<history::TranscriptionStatus> {
    static constexpr std::string_view name = "TranscriptionStatus";
    static constexpr std::string_view module_path = "managers::history";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // "unfinished" marks an entry made by `store_unfinished_recording`, which has a recording but
    // no text.
    static constexpr std::array<std::string_view, 2> names{"complete", "unfinished"};
};

template <>
struct RecordTraits<history::SpokenRetractionHistoryMetadata> {
    static constexpr std::string_view name = "SpokenRetractionHistoryMetadata";
    static constexpr std::string_view module_path = "managers::history";
    // `R` is deduced, so the same function accepts a const record for writing and a mutable one
    // for filling in. The visitor is called as an lvalue and never forwarded, since it is used
    // again for the next field and may carry state from one to the other.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(outcome, Presence::Required);
        // Written out because the macro passes only a name and a presence. The empty braces leave
        // the third FieldInfo member at its default so that the fourth can be given as "usize".
        f(FieldInfo{"cue_count", Presence::Required, {}, "usize"}, r.cue_count);
        f(FieldInfo{"removed_character_count", Presence::Required, {}, "usize"},
          r.removed_character_count);
    }
};

// This table also shapes the metadata column text, so a change of key here affects rows already
// stored as well as the JSON sent out.
template <>
struct RecordTraits<history::ScreenContextHistoryMetadata> {
    static constexpr std::string_view name = "ScreenContextHistoryMetadata";
    static constexpr std::string_view module_path = "managers::history";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(source, Presence::RequiredInArray);
        WIM_DAX_FIELD(capture_status, Presence::Required);
        WIM_DAX_FIELD(cache_age_ms, Presence::RequiredInArray);
        WIM_DAX_FIELD(summary, Presence::RequiredInArray);
        WIM_DAX_FIELD(active_app_bundle_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(active_app_name, Presence::RequiredInArray);
        WIM_DAX_FIELD(sent_externally, Presence::Required);
        WIM_DAX_FIELD(changed_output, Presence::Required);
        // This field and the two after it are Defaulted, so they follow a different rule for a
        // missing key than the nullable fields above, which read it as null.
        WIM_DAX_FIELD(asr_prompt_biasing_used, Presence::Defaulted);
        WIM_DAX_FIELD(dictation_intent, Presence::Defaulted);
        WIM_DAX_FIELD(spoken_retraction, Presence::Defaulted);
    }
};

template <>
struct RecordTraits<history::HistoryEntry> {
    static constexpr std::string_view name = "HistoryEntry";
    static constexpr std::string_view module_path = "managers::history";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // Short names for the two presences used below: `kSet` for a field that holds a value in
        // every entry, `kNullable` for one that may be null.
        constexpr auto kSet = Presence::Required;
        constexpr auto kNullable = Presence::RequiredInArray;
        // The visitor receives the fields in the order of these lines, whatever the order in the
        // struct. All of them are visited even for an entry that was only partly loaded, such as
        // those from `get_statistics_entries`, where the members that were not read show whatever
        // they were initialized with.
        WIM_DAX_FIELD(id, kSet);
        WIM_DAX_FIELD(file_name, kSet);
        WIM_DAX_FIELD(timestamp, kSet);
        WIM_DAX_FIELD(saved, kSet);
        WIM_DAX_FIELD(title, kSet);
        WIM_DAX_FIELD(transcription_text, kSet);
        WIM_DAX_FIELD(post_processed_text, kNullable);
        WIM_DAX_FIELD(post_process_prompt, kNullable);
        WIM_DAX_FIELD(dictionary_hits, kSet);
        WIM_DAX_FIELD(pasted_text, kNullable);
        WIM_DAX_FIELD(field_snapshot_text, kNullable);
        WIM_DAX_FIELD(field_snapshot_at, kNullable);
        WIM_DAX_FIELD(field_snapshot_status, kSet);
        WIM_DAX_FIELD(field_snapshot_error, kNullable);
        WIM_DAX_FIELD(source_language_detected, kNullable);
        WIM_DAX_FIELD(translation_target_language, kNullable);
        WIM_DAX_FIELD(translated_text, kNullable);
        WIM_DAX_FIELD(translation_route, kNullable);
        WIM_DAX_FIELD(translation_provider_id, kNullable);
        WIM_DAX_FIELD(translation_model_id, kNullable);
        WIM_DAX_FIELD(translation_origin, kNullable);
        WIM_DAX_FIELD(translation_destination, kNullable);
        WIM_DAX_FIELD(tts_requested, kNullable);
        WIM_DAX_FIELD(tts_engine, kNullable);
        WIM_DAX_FIELD(tts_voice_id, kNullable);
        WIM_DAX_FIELD(tts_locale, kNullable);
        WIM_DAX_FIELD(tts_trigger, kNullable);
        WIM_DAX_FIELD(tts_status, kNullable);
        WIM_DAX_FIELD(screen_context_metadata, kNullable);
        WIM_DAX_FIELD(duration_ms, kNullable);
        WIM_DAX_FIELD(display_title, kSet);
        WIM_DAX_FIELD(display_title_source, kSet);
        WIM_DAX_FIELD(summary, kNullable);
        WIM_DAX_FIELD(speaker_status, kSet);
        WIM_DAX_FIELD(speaker_error, kNullable);
        WIM_DAX_FIELD(speaker_model_id, kNullable);
        WIM_DAX_FIELD(speaker_analyzed_at, kNullable);
        WIM_DAX_FIELD(speaker_count, kNullable);
        WIM_DAX_FIELD(speaker_labels_visible, kSet);
        WIM_DAX_FIELD(speaker_segments_json, kNullable);
        WIM_DAX_FIELD(speaker_transcript_text, kNullable);
        WIM_DAX_FIELD(speaker_display_names_json, kNullable);
        WIM_DAX_FIELD(markdown_export_status, kSet);
        WIM_DAX_FIELD(markdown_export_path, kNullable);
        WIM_DAX_FIELD(markdown_export_error, kNullable);
        WIM_DAX_FIELD(markdown_exported_at, kNullable);
        WIM_DAX_FIELD(delivery_note, kNullable);
        WIM_DAX_FIELD(transcription_status, kSet);
        WIM_DAX_FIELD(post_process_error, kNullable);
    }
};

template <>
struct RecordTraits<history::HistoryEntriesPage> {
    static constexpr std::string_view name = "HistoryEntriesPage";
    static constexpr std::string_view module_path = "managers::history";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // The elements are entries, so each goes through the HistoryEntry table above.
        WIM_DAX_FIELD(entries, Presence::Required);
        // The member is a `std::uint64_t`; the explicit "usize" accompanies it as in the
        // retraction counts.
        f(FieldInfo{"total", Presence::Required, {}, "usize"}, r.total);
        WIM_DAX_FIELD(has_more, Presence::Required);
    }
};

template <>
struct RecordTraits<history::DictationStats> {
    static constexpr std::string_view name = "DictationStats";
    static constexpr std::string_view module_path = "commands::stats";
    static constexpr std::string_view docs =
        "Aggregated dictation statistics computed from history entries.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        constexpr auto kSet = Presence::Required;
        constexpr auto kNullable = Presence::RequiredInArray;
        // `documented` attaches a description to the FieldInfo before it reaches the visitor. The
        // macro has no place for one, so the keys in this table are written by hand and do not
        // follow a renamed member.
        f(FieldInfo{"total_words", kSet}.documented("Total words transcribed (lifetime)."),
          r.total_words);
        f(FieldInfo{"today_words", kSet}.documented("Words transcribed today (local time)."),
          r.today_words);
        f(FieldInfo{"streak_days", kSet}.documented(
              "Current daily streak (consecutive days with at least one transcription)."),
          r.streak_days);
        f(FieldInfo{"unique_app_count", kSet}.documented(
              "Number of unique apps where dictation history has app context."),
          r.unique_app_count);
        f(FieldInfo{"total_sessions", kSet}.documented(
              "Total number of transcriptions (lifetime)."),
          r.total_sessions);
        // Null when no app can be named, which is why this and the bundle id are nullable while
        // the counters are not: a counter has zero for an empty history.
        f(FieldInfo{"top_app_name", kNullable}.documented(
              "Display name of the most-used app (by session count), if any."),
          r.top_app_name);
        f(FieldInfo{"top_app_bundle_id", kNullable}.documented(
              "Bundle ID of the most-used app, for icon resolution."),
          r.top_app_bundle_id);
    }
};

// The entry's fields as a held dictation's file keeps them until the next start; the recording
// is kept beside them, and what is not stored is left out.
template <>
struct RecordTraits<history::HistorySaveRequest> {
    static constexpr std::string_view name = "HistorySaveRequest";
    static constexpr std::string_view module_path = "managers::history";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        constexpr auto kSet = Presence::Required;
        constexpr auto kNullable = Presence::RequiredInArray;
        // The two set fields are the plain members of the struct; the nullable ones are all
        // `std::optional` there. `samples`, `target_bundle_id` and `unfinished_recording` are not
        // visited, so a request filled from this table keeps its null `samples` and has to be
        // saved through the `save_entry` overload that takes a recording writer.
        WIM_DAX_FIELD(transcription_text, kSet);
        WIM_DAX_FIELD(dictionary_hits, kSet);
        WIM_DAX_FIELD(post_processed_text, kNullable);
        WIM_DAX_FIELD(post_process_prompt, kNullable);
        WIM_DAX_FIELD(pasted_text, kNullable);
        WIM_DAX_FIELD(source_language_detected, kNullable);
        WIM_DAX_FIELD(translation_target_language, kNullable);
        WIM_DAX_FIELD(translated_text, kNullable);
        WIM_DAX_FIELD(translation_route, kNullable);
        WIM_DAX_FIELD(translation_provider_id, kNullable);
        WIM_DAX_FIELD(translation_model_id, kNullable);
        WIM_DAX_FIELD(translation_origin, kNullable);
        WIM_DAX_FIELD(translation_destination, kNullable);
        WIM_DAX_FIELD(tts_requested, kNullable);
        WIM_DAX_FIELD(tts_engine, kNullable);
        WIM_DAX_FIELD(tts_voice_id, kNullable);
        WIM_DAX_FIELD(tts_locale, kNullable);
        WIM_DAX_FIELD(tts_trigger, kNullable);
        WIM_DAX_FIELD(tts_status, kNullable);
        WIM_DAX_FIELD(screen_context_metadata, kNullable);
        WIM_DAX_FIELD(duration_ms, kNullable);
        WIM_DAX_FIELD(delivery_note, kNullable);
        // Kept so that a dictation saved after the next start retains the time it was first
        // offered; with null here, `save_entry` would use the time of the later save.
        WIM_DAX_FIELD(timestamp, kNullable);
        WIM_DAX_FIELD(post_process_error, kNullable);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
