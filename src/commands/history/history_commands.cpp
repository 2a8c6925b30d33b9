#include "commands/history/history_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "commands/history/entry_edit_commands.h"
#include "commands/history/entry_file_commands.h"
#include "commands/history/entry_list_commands.h"
#include "commands/history/history_settings_commands.h"
#include "commands/history/speaker_commands.h"
#include "history/entry_deletion.h"

namespace wim_dax::commands::history {

namespace declared = command_frame::declarations;

std::expected<void, std::string> register_history_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const HistoryCommandServices> services) {
    using command_frame::settings_frame::no_argument;
    using command_frame::settings_frame::one_argument;
    using command_frame::settings_frame::two_arguments;
    using Id = std::int64_t;
    using Size = std::uint64_t;
    using Text = std::string;
    const auto s = std::move(services);
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::get_history_entries>(
                [s] { return get_history_entries(*s->manager); }),
            two_arguments<declared::get_history_entries_page, Size, Size>(
                [s](Size offset, Size limit) {
                    return get_history_entries_page(*s->manager, offset, limit);
                }),
            no_argument<declared::get_latest_history_entry>(
                [s] { return get_latest_history_entry(*s->manager); }),
            one_argument<declared::toggle_history_entry_saved, Id>(
                [s](Id id) { return toggle_history_entry_saved(*s->manager, id); }),
            two_arguments<declared::update_field_snapshot, Id, Text>([s](Id id, const Text& text) {
                return s->manager->update_field_snapshot(id, text);
            }),
            two_arguments<declared::update_history_entry_transcription, Id, Text>(
                [s](Id id, const Text& text) {
                    return update_history_entry_transcription(*s->manager, id, text);
                }),
            two_arguments<declared::update_history_entry_display_title, Id, Text>(
                [s](Id id, const Text& title) {
                    return update_history_entry_display_title(*s->manager, id, title);
                }),
            one_argument<declared::delete_history_entry, Id>(
                [s](Id id) { return wim_dax::history::delete_history_entry(*s->manager, id); }),
            one_argument<declared::get_audio_file_path, Text>(
                [s](const Text& name) { return get_audio_file_path(*s->manager, name); }),
            one_argument<declared::reveal_history_recording_in_folder, Text>([s](const Text& name) {
                return reveal_history_recording_in_folder(*s->manager, *s->opener, name);
            }),
            one_argument<declared::retry_history_markdown_export, Id>(
                [s](Id id) { return retry_history_markdown_export(*s->manager, id); }),
            one_argument<declared::reveal_history_markdown_export, Id>(
                [s](Id id) { return reveal_history_markdown_export(*s->manager, *s->opener, id); }),
            one_argument<declared::analyze_history_entry_speakers, Id>(
                [s](Id id) { return analyze_history_entry_speakers(*s->manager, id); }),
            two_arguments<declared::update_history_entry_speaker_labels_visible, Id, bool>(
                [s](Id id, bool visible) {
                    return update_history_entry_speaker_labels_visible(*s->manager, id, visible);
                }),
            two_arguments<declared::update_history_entry_speaker_display_names, Id,
                          wim_dax::history::SpeakerDisplayNames>(
                [s](Id id, const wim_dax::history::SpeakerDisplayNames& names) {
                    return update_history_entry_speaker_display_names(*s->manager, id, names);
                }),
            one_argument<declared::update_history_limit, Size>(
                [s](Size limit) { return update_history_limit(*s->settings, *s->manager, limit); }),
            one_argument<declared::update_recording_retention_period, Text>(
                [s](const Text& period) {
                    return update_recording_retention_period(*s->settings, *s->manager, period);
                }),
            one_argument<declared::update_history_auto_analyze_speakers_long_recordings_enabled,
                         bool>([s](bool enabled) {
                return update_history_auto_analyze_speakers_long_recordings_enabled(*s->settings,
                                                                                    enabled);
            }),
            one_argument<declared::update_history_auto_analyze_speakers_min_duration_ms,
                         std::uint32_t>([s](std::uint32_t ms) {
                return update_history_auto_analyze_speakers_min_duration_ms(*s->settings, ms);
            }),
        });
}

}  // namespace wim_dax::commands::history
