/*
 * Turns history entries and their screen-context metadata into JSON, reads the metadata back, and
 * gives the word for a status value. Writing goes through one helper over the bindings' JSON
 * writer, so the value for the pages and the text of an HTTP body come from the same conversion.
 * Reading hands over a result only once the whole text has been accepted.
 */
#include "history/history_entry.h"

#include <exception>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "history/history_record_fields.h"
#include "history/json_fields.h"
#include "platform/json/json_text.h"

namespace wim_dax::history {
namespace {

// The enumerator's number is the index into the name table, so both must keep the same order:
// FieldSnapshotStatus::Captured is 2 and takes the third name.
template <typename E>
std::string_view word_of(E value) {
    return bindings::EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// Records without paths always write; only a path can fail.
template <typename T>
nlohmann::ordered_json ordered_json_of(const T& value) {
    return *bindings::write_json_value(value);
}

}  // namespace

std::string_view to_word(FieldSnapshotStatus value) {
    return word_of(value);
}
std::string_view to_word(DisplayTitleSource value) {
    return word_of(value);
}
std::string_view to_word(SpeakerAnalysisStatus value) {
    return word_of(value);
}
std::string_view to_word(MarkdownExportStatus value) {
    return word_of(value);
}
std::string_view to_word(ContextCaptureStatus value) {
    return word_of(value);
}
std::string_view to_word(TranscriptionStatus value) {
    return word_of(value);
}

std::string screen_context_metadata_text(const ScreenContextHistoryMetadata& metadata) {
    return json::dump_json_text(ordered_json_of(metadata));
}

std::expected<ScreenContextHistoryMetadata, std::string> parse_screen_context_metadata(
    std::string_view text) {
    ScreenContextHistoryMetadata out;
    auto read = read_json_text(text, [&](json::JsonSource& source) -> json::ReadResult<void> {
        auto value = bindings::read_json<ScreenContextHistoryMetadata>(source);
        if (!value) {
            return std::unexpected(value.error());
        }
        // Filled only after a good read; if what follows the object then fails the call, `out` is
        // dropped and the error is answered.
        out = std::move(*value);
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return out;
}

nlohmann::ordered_json history_entry_to_json(const HistoryEntry& entry) {
    return ordered_json_of(entry);
}

std::expected<void, std::string> history_entry_api_json(const HistoryEntry& entry,
                                                        std::string& body) {
    try {
        // The text is complete before the append starts, so a failure leaves `body` as it was.
        body += json::dump_json_text(history_entry_to_json(entry));
    } catch (const std::exception& error) {
        // std::bad_alloc or std::length_error from a body that cannot grow.
        return std::unexpected(fmt::format("The response body could not grow: {}", error.what()));
    }
    return {};
}

}  // namespace wim_dax::history
