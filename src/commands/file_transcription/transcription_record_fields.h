/*
 * Describes the records and the enum to the bindings layer through template specialisations, so
 * that generic code can walk them without knowing the types. Each record's fields() calls the
 * visitor once per member, pairing a name and presence rule with a reference to the member itself.
 * The name strings are what crosses to the pages: renaming a C++ member leaves the JSON alone,
 * while changing a string changes it.
 */
#pragma once

// The boundary tables of the transcription commands' records: the model load state and the
// media files already inside a watched folder. Their JSON and descriptions are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "commands/file_transcription/model_memory_commands.h"
#include "commands/file_transcription/watch_folder_files.h"

namespace wim_dax::bindings {

// R is deduced, so the same function accepts a const record for reading and a mutable one for
// filling in.
template <>
struct RecordTraits<commands::file_transcription::ModelLoadStatus> {
    static constexpr std::string_view name = "ModelLoadStatus";
    static constexpr std::string_view module_path = "commands::transcription";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"is_loaded", Presence::Required}, r.is_loaded);
        f(FieldInfo{"current_model", Presence::RequiredInArray}, r.current_model);
    }
};

// The strings are listed without their enumerators, so their order has to match the enum's
// declaration. A new state needs its string in the same position and a larger array size.
template <>
struct EnumNames<commands::file_transcription::WatchFolderTranscriptStatus> {
    static constexpr std::string_view name = "WatchFolderTranscriptStatus";
    static constexpr std::string_view module_path = "commands::transcription";
    static constexpr std::string_view docs =
        "Existing transcript state for a source file in a watched folder.";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 3> names{"missing", "present", "needs_review"};
};

// The documentation strings belong to the generated descriptions, so they address users of the
// record on the pages; `\n` marks their line breaks.
template <>
struct RecordTraits<commands::file_transcription::WatchFolderExistingFile> {
    static constexpr std::string_view name = "WatchFolderExistingFile";
    static constexpr std::string_view module_path = "commands::transcription";
    static constexpr std::string_view docs =
        "One audio/video file that already exists inside a watched folder,\n"
        "surfaced so the user can pick which pre-existing files to transcribe.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        // This string makes a round trip: the page sends it back to transcribe_watch_folder_files,
        // where admitted_path tests it again instead of relying on this listing.
        f(FieldInfo{"path", Presence::Required}.documented(
              "Absolute path, fed back into `transcribe_watch_folder_files`."),
          r.path);
        f(FieldInfo{"relative_path", Presence::Required}.documented(
              "Path relative to the watched root, for display."),
          r.relative_path);
        f(FieldInfo{"size_bytes", Presence::Required}, r.size_bytes);
        f(FieldInfo{"has_transcript", Presence::Required}.documented(
              "True when a transcript in the folder's current output format is\n"
              "already sitting next to the source file."),
          r.has_transcript);
        f(FieldInfo{"transcript_status", Presence::Required}.documented(
              "Whether the sibling transcript is missing, present, or suspiciously\n"
              "small and worth rerunning."),
          r.transcript_status);
        // Tied to the status above: the text explains `needs_review`, so the two should be changed
        // together.
        f(FieldInfo{"transcript_warning", Presence::RequiredInArray}.documented(
              "User-facing reason when `transcript_status` is `needs_review`."),
          r.transcript_warning);
    }
};

}  // namespace wim_dax::bindings
