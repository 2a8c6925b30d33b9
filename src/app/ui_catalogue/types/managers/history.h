/*
 * Groups history records and enums under a module path that differs from their C++ namespace.
 */
#pragma once

// The boundary types described under the module path "managers::history".

#include "app/ui_catalogue/types/module_group.h"
#include "history/history_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// Not every history type belongs here: DictationStats is grouped under "commands::stats" and
// TimedSegment under "helpers::subtitles".
inline constexpr ModuleGroup<history::HistoryEntry, history::FieldSnapshotStatus,
                             history::ScreenContextHistoryMetadata,
                             history::SpokenRetractionHistoryMetadata, history::DisplayTitleSource,
                             history::SpeakerAnalysisStatus, history::MarkdownExportStatus,
                             history::TranscriptionStatus, history::HistoryEntriesPage>
    kManagersHistoryTypes{"managers::history"};

}  // namespace wim_dax::app::ui_catalogue::types
