#pragma once

// The answers of the speech-analysis commands that are not catalogue entries: the chosen model
// per task, the whole catalogue with that choice, and whether a Hugging Face token is set.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/speaker_analysis.h"
#include "history/speech_analysis_services.h"

namespace wim_dax::speech_analysis {

// The history manager resolves the three chosen models; the pages see them under this name.
using SpeechAnalysisSelection = history::SpeechAnalysisModels;

// The catalogue as the pages receive it; not the lookup interface of the history manager.
struct SpeechAnalysisCatalog {
    std::vector<history::SpeechAnalysisModelDescriptor> models;
    SpeechAnalysisSelection selection;
};

// Never the token itself: where one was found ("environment", "wim_dax_keychain",
// "hf_cli_cache"), null when none was.
struct HuggingFaceTokenStatus {
    bool configured = false;
    std::optional<std::string> source;
    bool operator==(const HuggingFaceTokenStatus&) const = default;
};

// Every key in declaration order, null included.
nlohmann::ordered_json to_json(const SpeechAnalysisSelection& selection);
nlohmann::ordered_json to_json(const SpeechAnalysisCatalog& catalog);
nlohmann::ordered_json to_json(const HuggingFaceTokenStatus& status);

}  // namespace wim_dax::speech_analysis
