#pragma once

// The boundary types described under the module path "speech_analysis" that have a table beside
// their C++ type.

#include "app/ui_catalogue/types/module_group.h"
#include "speech_analysis/speech_analysis_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    speech_analysis::SpeechAnalysisCatalog, history::SpeechAnalysisModelDescriptor,
    history::SpeechAnalysisSourceKind, history::SpeechAnalysisTask, history::SpeechAnalysisEngine,
    history::SpeechAnalysisRuntime, history::SpeechAnalysisReadiness,
    history::SpeechAnalysisCapabilityFlags, speech_analysis::SpeechAnalysisSelection,
    speech_analysis::HuggingFaceTokenStatus>
    kSpeechAnalysisTypes{"speech_analysis"};

}  // namespace wim_dax::app::ui_catalogue::types
