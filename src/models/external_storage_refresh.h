#pragma once

// Keeping the stored external-storage record current: the refresh, which announces changes and
// follows a drive that came or went with the catalogue and the dictation model, and the watcher
// thread that runs it when a drive is mounted or pulled.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "core/storage/model_storage_roots.h"
#include "models/model_services.h"

namespace wim_dax::models {

struct ExternalModelStorageDisconnectEvent {
    std::optional<std::string> volume_name;
    bool fell_back = false;
};

std::expected<void, std::string> emit_external_model_storage_disconnected(
    platform::EventSink& events, const ExternalModelStorageDisconnectEvent& event);

// Never fails; the answer is the new status.
core::ExternalModelStorageStatus refresh_external_storage_state(const ModelServices& services);

// Stores the trimmed folder (a blank one clears the setting; a folder also enables the storage)
// and refreshes. A folder that someone other than the user or root can change is refused with
// the sentence saying so, and the setting stays as it was.
std::expected<core::ExternalModelStorageStatus, std::string> set_external_model_storage_path(
    const ModelServices& services, std::optional<std::string> path);

struct ExternalStorageWatcherOptions {
    std::chrono::milliseconds tick = std::chrono::seconds(2);
};

// Starts the one watcher thread; later calls do nothing while it runs. False when it was
// already running or could not start (logged).
bool external_model_storage_watcher_thread(ModelServices services,
                                           ExternalStorageWatcherOptions options = {});

// Ends the watcher and waits for it, so that what it uses may go; a later start is allowed.
void stop_external_model_storage_watcher();

}  // namespace wim_dax::models
