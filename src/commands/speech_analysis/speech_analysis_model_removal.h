#pragma once

// Removing a downloaded speech-analysis model, and cancelling its download, which also clears
// what an earlier one left in its staging folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/speech_analysis/speech_analysis_downloads.h"
#include "history/history_manager.h"
#include "models/stt_model_services.h"

namespace wim_dax::commands::speech_analysis {

// The model's folder with ".partial" appended to its last name, beside it.
std::expected<std::filesystem::path, std::string> speech_analysis_staging_dir(
    std::string_view model_id);

// Refuses built-in rows and models in use; a removed model leaves the selection, which falls
// back to the role's built-in id. The reply is the refreshed entry.
std::expected<nlohmann::ordered_json, std::string> delete_speech_analysis_model(
    const history::HistoryManager& history, const models::SttModelServices& stt_models,
    const std::string& model_id);

// Removes the staging folder when there is one.
std::expected<void, std::string> remove_partial_speech_analysis_download(std::string_view model_id);

// Raises a running download's flag and announces "cancelling"; without one, only clears a stale
// staging folder and says that nothing runs.
std::expected<nlohmann::ordered_json, std::string> cancel_speech_analysis_download(
    const SpeechAnalysisDownloads& downloads, platform::EventSink* events,
    const std::string& model_id);

}  // namespace wim_dax::commands::speech_analysis
