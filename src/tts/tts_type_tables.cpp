#include "tts/tts_type_tables.h"

#include "bindings/table_store.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::tts {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kReaderAudioExportUnitFields[] = {
    {"text", "string"},
    {"preset_id", "string?"},
};

constexpr FieldRow kReaderAudioExportResultFields[] = {
    {"output_path", "string"},
    {"unit_count", "size"},
    {"duration_ms", "uint32"},
};

constexpr FieldRow kReaderAudiobookChapterFields[] = {
    {"title", "string"},
    {.name = "units",
     .shape = "list<ReaderAudioCacheUnit>",
     .docs = "Reading units belonging to this chapter, in order. Carry unit ids so the\n"
             "export reuses the per-unit audio cache instead of re-synthesizing."},
};

constexpr FieldRow kReaderAudioCacheUnitFields[] = {
    {"id", "string"},
    {"text", "string"},
    {"preset_id", "string?"},
};

constexpr FieldRow kReaderAudiobookResultFields[] = {
    {"output_path", "string"}, {"chapter_count", "size"}, {"unit_count", "size"},
    {"duration_ms", "uint32"}, {"format", "string"},
};

constexpr FieldRow kReaderAudioCacheStatusFields[] = {
    {"total_count", "size"},
    {"ready_count", "size"},
    {"missing_count", "size"},
    {"cache_bytes", "uint64"},
};

constexpr FieldRow kReaderAudioCachePrepareResultFields[] = {
    {"total_count", "size"},
    {"reused_count", "size"},
    {"generated_count", "size"},
    {"cache_bytes", "uint64"},
};

constexpr FieldRow kReaderAudioCachePlayResultFields[] = {
    {"cache_hit", "bool"},
};

constexpr FieldRow kReaderAudioUnitRenderFields[] = {
    {"path", "string"},
    {"duration_ms", "uint32"},
    {"words", "list<ReaderWordTiming>"},
    {"cache_hit", "bool"},
    {.name = "aligned",
     .shape = "bool",
     .docs = "True when the timings came from precise (Whisper) forced alignment,\n"
             "false when from the deterministic proportional fallback."},
};

constexpr FieldRow kReaderWordTimingFields[] = {
    {"text", "string"},
    {"start_ms", "uint32"},
    {"end_ms", "uint32"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "ReaderAudioExportUnit",
              .module_path = "commands::tts",
              .fields = kReaderAudioExportUnitFields},
    TypeTable{.name = "ReaderAudioExportResult",
              .module_path = "commands::tts",
              .fields = kReaderAudioExportResultFields},
    TypeTable{.name = "ReaderAudiobookChapter",
              .module_path = "commands::tts",
              .fields = kReaderAudiobookChapterFields},
    TypeTable{.name = "ReaderAudioCacheUnit",
              .module_path = "commands::tts",
              .fields = kReaderAudioCacheUnitFields},
    TypeTable{.name = "ReaderAudiobookResult",
              .module_path = "commands::tts",
              .fields = kReaderAudiobookResultFields},
    TypeTable{.name = "ReaderAudioCacheStatus",
              .module_path = "commands::tts",
              .fields = kReaderAudioCacheStatusFields},
    TypeTable{.name = "ReaderAudioCachePrepareResult",
              .module_path = "commands::tts",
              .fields = kReaderAudioCachePrepareResultFields},
    TypeTable{.name = "ReaderAudioCachePlayResult",
              .module_path = "commands::tts",
              .fields = kReaderAudioCachePlayResultFields},
    TypeTable{.name = "ReaderAudioUnitRender",
              .module_path = "commands::tts",
              .docs =
                  "Result of ensuring a reader unit is synthesized: the on-disk cache WAV path\n"
                  "(read by the frontend `<audio>` via `readFile` → blob URL), its duration,\n"
                  "and per-word timings for word-by-word highlighting.",
              .fields = kReaderAudioUnitRenderFields},
    TypeTable{.name = "ReaderWordTiming",
              .module_path = "commands::tts",
              .docs =
                  "One spoken word (whitespace token) with its time span inside a unit's audio.\n"
                  "`words` always has one entry per whitespace token of the unit text and is\n"
                  "index-aligned with the on-screen word spans, so the frontend highlights the\n"
                  "active word by `currentTime`.",
              .fields = kReaderWordTimingFields},
};

}  // namespace

std::span<const bindings::TypeTable> tts_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<VoiceInfo, TtsVoiceProfileDescriptor, VoiceChangerResult>();
        store.add_enums<TtsEngineKind>();
        store.add(kTables);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::tts
