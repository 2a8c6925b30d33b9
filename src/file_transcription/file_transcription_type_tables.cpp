#include "file_transcription/file_transcription_type_tables.h"

#include "bindings/table_store.h"
#include "file_transcription/demucs_record_fields.h"

namespace wim_dax::file_transcription {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeTable;

constexpr FieldRow kRuntimeMemoryStatusFields[] = {
    {"app_rss_mb", "float64?"},
    {"sidecar_rss_mb", "float64?"},
    {"sidecar_running", "bool"},
    {"sidecar_pid", "uint32?"},
};

constexpr FieldRow kCleanAudioFileResultFields[] = {
    {"output_path", "string"},
    {"duration_ms", "uint64"},
};

constexpr FieldRow kEnhanceAudioOptionsFields[] = {
    {.name = "model",
     .shape = "string?",
     .docs = "Denoise engine id: \"rnnoise\" (the default), \"spectral\" or\n"
             "\"deepfilternet\"."},
    {.name = "output_sample_rate",
     .shape = "uint32?",
     .docs = "Output sample rate in Hz (default 48000). Ignored by DeepFilterNet."},
    {.name = "strength",
     .shape = "float32?",
     .docs = "Spectral-only strength in [0, 1] (default 0.75)."},
};

constexpr FieldRow kEnhanceAudioFileResultFields[] = {
    {"output_path", "string"},
    {"sample_rate", "uint32"},
    {"duration_ms", "uint64"},
    {"model", "string"},
};

constexpr FieldRow kTranscriptionFileResultFields[] = {
    {"text", "string"},
    {"segments", "list<TimedSegment>"},
    {"speaker_segments", "list<SpeakerLabeledSegment>"},
    {"emotion", "EmotionResult?"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "RuntimeMemoryStatus",
              .module_path = "commands::transcription",
              .fields = kRuntimeMemoryStatusFields},
    TypeTable{.name = "CleanAudioFileResult",
              .module_path = "commands::transcription",
              .fields = kCleanAudioFileResultFields},
    TypeTable{.name = "EnhanceAudioOptions",
              .module_path = "commands::transcription",
              .rename_all = RenameRule::CamelCase,
              .fields = kEnhanceAudioOptionsFields},
    TypeTable{.name = "EnhanceAudioFileResult",
              .module_path = "commands::transcription",
              .fields = kEnhanceAudioFileResultFields},
    TypeTable{.name = "TranscriptionFileResult",
              .module_path = "commands::transcription",
              .docs = "Return type for `transcribe_file`. `segments` is empty when the\n"
                      "underlying engine did not expose timestamps (Moonshine/GigaAM/MLX\n"
                      "today). The frontend uses an empty list as the signal to disable\n"
                      "SRT/WebVTT export buttons.",
              .fields = kTranscriptionFileResultFields},
};

}  // namespace

std::span<const bindings::TypeTable> file_transcription_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<DemucsRuntimeStatus>();
        store.add(kTables);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::file_transcription
