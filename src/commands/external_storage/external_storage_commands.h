#pragma once

// The settings pages' view of the external model folder: its status, worked out afresh or
// after a re-check, the folder chosen with the desktop's folder picker, and the folder opened
// in the file manager.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/storage/model_storage_roots.h"
#include "models/model_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/dialogs/dialogs.h"
#include "platform/opener/opener.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::commands::external_storage {

inline constexpr std::string_view kPickerTitle = "Choose external model folder";

struct ExternalStorageServices {
    models::ModelServices storage;  // settings, events and what the refresh follows
    std::shared_ptr<dialogs::Dialogs> dialogs;
    std::shared_ptr<opener::Opener> opener;
    // The picker waits for the user on a thread of its blocking pool.
    std::weak_ptr<tasks::TaskRuntime> runtime;
};

using Status = core::ExternalModelStorageStatus;

// Computed from the settings and the mounted drives, and kept as the stored status.
Status get_external_model_storage_status(const ExternalStorageServices& services);

// Cancelling answers the stored status and changes nothing; a chosen folder is stored trimmed.
std::expected<Status, std::string> pick_external_model_storage_dir(
    const ExternalStorageServices& services);

// The stored status's resolved folder, else its configured one.
std::expected<void, std::string> open_external_model_storage_dir(
    const ExternalStorageServices& services);

// The five commands of the external model folder.
std::expected<void, std::string> register_external_storage_commands(
    platform::CommandDispatcher& dispatcher, ExternalStorageServices services);

}  // namespace wim_dax::commands::external_storage
