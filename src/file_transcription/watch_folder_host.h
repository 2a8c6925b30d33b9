#pragma once

// What the watch folders need of the application: its settings, its events, the blocking pool
// their jobs run on, and the transcription of one file as the transcribe_file command does it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "file_transcription/file_transcription.h"
#include "settings/settings_types.h"

namespace wim_dax::file_transcription {

class WatchFolderHost {
public:
    virtual ~WatchFolderHost() = default;
    virtual settings::AppSettings get_settings() = 0;
    // Failures are not reported: a watch-folder event that cannot be sent is dropped.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    // False when the pool has stopped.
    virtual bool spawn_blocking(std::function<void()> task) = 0;
    // The managed states a job needs: "SidecarManager not available" or "CorrectionStore not
    // available" when one is missing.
    virtual std::expected<void, std::string> check_managed_state() = 0;
    virtual FileTranscriptionResult transcribe_file(const std::string& path) = 0;
};

}  // namespace wim_dax::file_transcription
