/*
 * Gathers the descriptions of the speech analysis types into one table store and hands out a view
 * of it. Three types are spelled out by hand as rows of field name and type name, while the
 * remaining records and enums are added by naming their C++ types. The store is built on the first
 * call and kept for the life of the program, so the returned span stays usable after the call.
 */
#include "speech_analysis/speech_analysis_type_tables.h"

#include "bindings/table_store.h"
#include "speech_analysis/speech_analysis_record_fields.h"

namespace wim_dax::speech_analysis {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kSpeakerLabeledSegmentFields[] = {
    {"speaker_id", "string"}, {"start_ms", "uint64"},     {"end_ms", "uint64"},
    {"text", "string"},       {"confidence", "float32?"},
};

constexpr FieldRow kEmotionResultFields[] = {
    {"source_model_id", "string"},
    {"top_label", "string"},
    {"top_score", "float32"},
    {"scores", "list<EmotionScore>"},
};

constexpr FieldRow kEmotionScoreFields[] = {
    {"label", "string"},
    {"score", "float32"},
};

// These rows are plain text, so the compiler does not tie them to the structs: a field renamed in
// C++ has to be renamed here by hand.
constexpr TypeTable kTables[] = {
    TypeTable{.name = "SpeakerLabeledSegment",
              .module_path = "speech_analysis",
              .fields = kSpeakerLabeledSegmentFields},
    TypeTable{
        .name = "EmotionResult", .module_path = "speech_analysis", .fields = kEmotionResultFields},
    TypeTable{
        .name = "EmotionScore", .module_path = "speech_analysis", .fields = kEmotionScoreFields},
};

}  // namespace

std::span<const bindings::TypeTable> speech_analysis_type_tables() {
    // Initialising a function-local static is thread-safe, so callers arriving together still get
    // one store built once.
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add(kTables);
        store.add_records<SpeechAnalysisCatalog, history::SpeechAnalysisModelDescriptor>();
        store.add_enums<history::SpeechAnalysisSourceKind, history::SpeechAnalysisTask,
                        history::SpeechAnalysisEngine, history::SpeechAnalysisRuntime,
                        history::SpeechAnalysisReadiness>();
        store.add_records<history::SpeechAnalysisCapabilityFlags, SpeechAnalysisSelection,
                          HuggingFaceTokenStatus>();
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::speech_analysis
