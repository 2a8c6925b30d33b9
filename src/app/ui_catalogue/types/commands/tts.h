#pragma once

// The boundary types described under the module path "commands::tts" that have a table beside
// their C++ type.

#include "app/ui_catalogue/types/module_group.h"
#include "tts/reader_audio/reader_audio_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    tts::VoiceChangerResult, tts::reader_audio::ReaderAudioExportUnit,
    tts::reader_audio::ReaderAudioExportResult, tts::reader_audio::ReaderAudiobookChapter,
    tts::reader_audio::ReaderAudioCacheUnit, tts::reader_audio::ReaderAudiobookResult,
    tts::reader_audio::ReaderAudioCacheStatus, tts::reader_audio::ReaderAudioCachePrepareResult,
    tts::reader_audio::ReaderAudioCachePlayResult, tts::reader_audio::ReaderAudioUnitRender,
    tts::reader_audio::ReaderWordTiming>
    kCommandsTtsTypes{"commands::tts"};

}  // namespace wim_dax::app::ui_catalogue::types
