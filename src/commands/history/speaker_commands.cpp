#include "commands/history/speaker_commands.h"

#include <fmt/core.h>

namespace wim_dax::commands::history {
namespace {

namespace store = wim_dax::history;

// The transcript the stored segments give with these names; empty without readable segments.
std::expected<std::string, std::string> relabelled_transcript(
    const store::HistoryManager& manager, std::int64_t id,
    const store::SpeakerDisplayNames& names) {
    auto stored = manager.select_text(
        "SELECT speaker_segments_json FROM transcription_history WHERE id = ?1", id);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        return std::string();
    }
    const auto segments = store::parse_speaker_segments(**stored);
    if (!segments) {
        return std::string();
    }
    return store::format_speaker_transcript(*segments, names).text;
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> analyze_history_entry_speakers(
    const store::HistoryManager& manager, std::int64_t id) {
    auto entry = store::analyze_history_entry_speakers_job(manager, id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    return store::history_entry_to_json(*entry);
}

std::expected<void, std::string> update_history_entry_speaker_labels_visible(
    const store::HistoryManager& manager, std::int64_t id, bool visible) {
    auto updated = manager.execute(
        "UPDATE transcription_history SET speaker_labels_visible = ?1 WHERE id = ?2",
        {std::int64_t{visible ? 1 : 0}, id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    manager.announce_history_updated(
        "Failed to emit history-updated after speaker labels visibility update");
    return {};
}

std::expected<nlohmann::ordered_json, std::string> update_history_entry_speaker_display_names(
    const store::HistoryManager& manager, std::int64_t id,
    const store::SpeakerDisplayNames& names) {
    const std::string names_json = store::speaker_display_names_json(names);
    auto transcript = relabelled_transcript(manager, id, names);
    if (!transcript) {
        return std::unexpected(transcript.error());
    }
    auto updated =
        transcript->empty()
            ? manager.execute(
                  "UPDATE transcription_history SET speaker_display_names_json = ?1 WHERE id = ?2",
                  {std::string_view(names_json), id})
            : manager.execute(
                  "UPDATE transcription_history SET speaker_display_names_json = ?1, "
                  "speaker_transcript_text = ?2 WHERE id = ?3",
                  {std::string_view(names_json), std::string_view(*transcript), id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    manager.announce_history_updated(
        "Failed to emit history-updated after speaker display names update");
    auto entry = manager.get_entry(id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return std::unexpected(fmt::format("History entry not found: {}", id));
    }
    return store::history_entry_to_json(**entry);
}

}  // namespace wim_dax::commands::history
