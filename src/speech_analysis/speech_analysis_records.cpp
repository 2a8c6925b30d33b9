/*
 * Writes the three answer records as ordered JSON by handing each to the shared writer, which
 * finds the keys and their order in the record's RecordTraits table.
 */
#include "speech_analysis/speech_analysis_records.h"

#include "bindings/json/json_writer.h"
#include "speech_analysis/speech_analysis_record_fields.h"

namespace wim_dax::speech_analysis {

nlohmann::ordered_json to_json(const SpeechAnalysisSelection& selection) {
    return *bindings::write_json_value(selection);
}

nlohmann::ordered_json to_json(const SpeechAnalysisCatalog& catalog) {
    return *bindings::write_json_value(catalog);
}

nlohmann::ordered_json to_json(const HuggingFaceTokenStatus& status) {
    return *bindings::write_json_value(status);
}

}  // namespace wim_dax::speech_analysis
