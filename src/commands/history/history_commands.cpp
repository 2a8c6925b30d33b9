#include "commands/history/history_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "commands/history/entry_edit_commands.h"
#include "commands/history/entry_file_commands.h"
#include "commands/history/entry_list_commands.h"
#include "commands/history/history_settings_commands.h"
#include "commands/history/speaker_commands.h"
#include "history/entry_deletion.h"

namespace wim_dax::commands::history {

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
            {"get_history_entries", no_argument([s] { return get_history_entries(*s->manager); })},
            {"get_history_entries_page",
             two_arguments<Size, Size>("get_history_entries_page", "offset", "limit",
                                       [s](Size offset, Size limit) {
                                           return get_history_entries_page(*s->manager, offset,
                                                                           limit);
                                       })},
            {"get_latest_history_entry",
             no_argument([s] { return get_latest_history_entry(*s->manager); })},
            {"toggle_history_entry_saved",
             one_argument<Id>("toggle_history_entry_saved", "id",
                              [s](Id id) { return toggle_history_entry_saved(*s->manager, id); })},
            {"update_field_snapshot",
             two_arguments<Id, Text>("update_field_snapshot", "id", "snapshotText",
                                     [s](Id id, const Text& text) {
                                         return s->manager->update_field_snapshot(id, text);
                                     })},
            {"update_history_entry_transcription",
             two_arguments<Id, Text>("update_history_entry_transcription", "id", "text",
                                     [s](Id id, const Text& text) {
                                         return update_history_entry_transcription(*s->manager, id,
                                                                                   text);
                                     })},
            {"update_history_entry_display_title",
             two_arguments<Id, Text>("update_history_entry_display_title", "id", "title",
                                     [s](Id id, const Text& title) {
                                         return update_history_entry_display_title(*s->manager, id,
                                                                                   title);
                                     })},
            {"delete_history_entry",
             one_argument<Id>(
                 "delete_history_entry", "id",
                 [s](Id id) { return wim_dax::history::delete_history_entry(*s->manager, id); })},
            {"get_audio_file_path", one_argument<Text>("get_audio_file_path", "fileName",
                                                       [s](const Text& name) {
                                                           return get_audio_file_path(*s->manager,
                                                                                      name);
                                                       })},
            {"reveal_history_recording_in_folder",
             one_argument<Text>("reveal_history_recording_in_folder", "fileName",
                                [s](const Text& name) {
                                    return reveal_history_recording_in_folder(*s->manager,
                                                                              *s->opener, name);
                                })},
            {"retry_history_markdown_export",
             one_argument<Id>(
                 "retry_history_markdown_export", "id",
                 [s](Id id) { return retry_history_markdown_export(*s->manager, id); })},
            {"reveal_history_markdown_export",
             one_argument<Id>("reveal_history_markdown_export", "id",
                              [s](Id id) {
                                  return reveal_history_markdown_export(*s->manager, *s->opener,
                                                                        id);
                              })},
            {"analyze_history_entry_speakers",
             one_argument<Id>(
                 "analyze_history_entry_speakers", "id",
                 [s](Id id) { return analyze_history_entry_speakers(*s->manager, id); })},
            {"update_history_entry_speaker_labels_visible",
             two_arguments<Id, bool>("update_history_entry_speaker_labels_visible", "id", "visible",
                                     [s](Id id, bool visible) {
                                         return update_history_entry_speaker_labels_visible(
                                             *s->manager, id, visible);
                                     })},
            {"update_history_entry_speaker_display_names",
             two_arguments<Id, wim_dax::history::SpeakerDisplayNames>(
                 "update_history_entry_speaker_display_names", "id", "names",
                 [s](Id id, const wim_dax::history::SpeakerDisplayNames& names) {
                     return update_history_entry_speaker_display_names(*s->manager, id, names);
                 })},
            {"update_history_limit", one_argument<Size>("update_history_limit", "limit",
                                                        [s](Size limit) {
                                                            return update_history_limit(
                                                                *s->settings, *s->manager, limit);
                                                        })},
            {"update_recording_retention_period",
             one_argument<Text>("update_recording_retention_period", "period",
                                [s](const Text& period) {
                                    return update_recording_retention_period(*s->settings,
                                                                             *s->manager, period);
                                })},
            {"update_history_auto_analyze_speakers_long_recordings_enabled",
             one_argument<bool>(
                 "update_history_auto_analyze_speakers_long_recordings_enabled", "enabled",
                 [s](bool enabled) {
                     return update_history_auto_analyze_speakers_long_recordings_enabled(
                         *s->settings, enabled);
                 })},
            {"update_history_auto_analyze_speakers_min_duration_ms",
             one_argument<std::uint32_t>(
                 "update_history_auto_analyze_speakers_min_duration_ms", "minDurationMs",
                 [s](std::uint32_t ms) {
                     return update_history_auto_analyze_speakers_min_duration_ms(*s->settings, ms);
                 })},
        });
}

}  // namespace wim_dax::commands::history
