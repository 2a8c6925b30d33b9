#include "app/cancellation.h"

#include "app/coordinator/transcription_coordinator.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "models/external_storage_refresh.h"
#include "platform/logging/log.h"
#include "settings/settings_service.h"

namespace wim_dax::app {

void cancel_current_operation(const shell::AppHandle& app) {
    log::info(kRootLogTarget, "Initiating operation cancellation...");
    if (const auto coordinator = app->try_state<TranscriptionCoordinator>()) {
        if (!coordinator->notify_cancelled(false)) {
            log::warn("transcription_coordinator", "Transcription coordinator channel closed");
        }
    }
    log::info(kRootLogTarget, "Operation cancellation completed - returned to idle state");
}

void shutdown_app(const shell::AppHandle& app) {
    log::info(kRootLogTarget, "Starting Wim Dax shutdown");
    cancel_current_operation(app);
    // The watcher writes settings and uses the managers: it ends before they do.
    models::stop_external_model_storage_watcher();
    // Detached threads may keep the service alive past the exit: write its changes now.
    if (const auto settings = app->try_state<settings::SettingsService>()) {
        settings->flush();
    }
    log::info(kRootLogTarget, "Finished Wim Dax shutdown");
}

void RunEventHandler::operator()(const shell::AppHandle& app, shell::RunEvent& event) {
    switch (event.kind()) {
        case shell::RunEventKind::ExitRequested:
        case shell::RunEventKind::Exit:
            if (!shutdown_started_.exchange(true)) {
                shutdown_app(app);
            }
            return;
        case shell::RunEventKind::Ready:
            if (const auto flag = app->try_state<MainWindowVisibleFlag>();
                flag && flag->visible.load(std::memory_order_acquire)) {
                show_main_window(app);
            }
            return;
        case shell::RunEventKind::Reopen:
            show_main_window(app);
            return;
    }
}

}  // namespace wim_dax::app
