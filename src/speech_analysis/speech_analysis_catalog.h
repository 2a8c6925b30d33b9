#pragma once

// The fixed catalogue of speech-analysis models: what each entry is, built afresh on every
// request, and its JSON form.

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/speech_analysis_services.h"

namespace wim_dax::speech_analysis {

using history::SpeechAnalysisCapabilityFlags;
using history::SpeechAnalysisEngine;
using history::SpeechAnalysisModelDescriptor;
using history::SpeechAnalysisReadiness;
using history::SpeechAnalysisRuntime;
using history::SpeechAnalysisSourceKind;
using history::SpeechAnalysisTask;

// The 23 entries in catalogue order, as they stand before the refresh against the disk.
std::vector<SpeechAnalysisModelDescriptor> speech_analysis_catalog_rows();

// The static entry whose id equals `id` byte for byte.
std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(std::string_view id);

// Snake-case names of the enumerations, as they leave the program.
std::string_view source_kind_name(SpeechAnalysisSourceKind kind);
std::string_view task_name(SpeechAnalysisTask task);
std::string_view engine_name(SpeechAnalysisEngine engine);
std::string_view runtime_name(SpeechAnalysisRuntime runtime);
std::string_view readiness_name(SpeechAnalysisReadiness readiness);

// Every key written, in declaration order; absent values as null.
nlohmann::ordered_json descriptor_json(const SpeechAnalysisModelDescriptor& descriptor);

// The catalogue the history manager and file transcription look models up in; the refresh
// reads the disk and the runtimes' state.
class AppSpeechAnalysisCatalog final : public history::SpeechAnalysisCatalog {
public:
    std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(
        std::string_view id) const override;
    std::optional<SpeechAnalysisModelDescriptor> resolve_speech_analysis_model_paths(
        const SpeechAnalysisModelDescriptor& descriptor) const override;
};

}  // namespace wim_dax::speech_analysis
