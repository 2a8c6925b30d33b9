#pragma once

// The correction tracker's watches of the field a dictation went into: the learning watch and
// the history entry's field snapshot, each started on the blocking pool after a paste.

#include <memory>

#include "actions/text_output/paste_step_services.h"
#include "correction_tracker/watch_clock.h"
#include "history/history_manager.h"
#include "platform/accessibility/accessibility.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// Starts the learning watch of a delivered dictation.
class AppCorrectionMonitor final : public actions::text_output::CorrectionMonitor {
public:
    AppCorrectionMonitor(std::weak_ptr<shell::App> app,
                         std::shared_ptr<accessibility::Accessibility> accessibility)
        : app_(std::move(app)), accessibility_(std::move(accessibility)) {}
    void start_monitoring(actions::text_output::CorrectionMonitoringRequest request) override;

private:
    std::weak_ptr<shell::App> app_;
    std::shared_ptr<accessibility::Accessibility> accessibility_;
};

// One clock for every field snapshot, registered at start-up and cancelled at shutdown.
struct FieldSnapshotClock {
    std::shared_ptr<correction_tracker::CancellableClock> clock =
        std::make_shared<correction_tracker::CancellableClock>();
};

// Ends the running watches, so that shutdown does not wait for their windows.
void stop_correction_watches(const shell::App& app);

// Starts the snapshot of a saved entry's destination field.
class AppFieldSnapshot final : public actions::text_output::FieldSnapshot {
public:
    AppFieldSnapshot(std::weak_ptr<shell::App> app,
                     std::shared_ptr<accessibility::Accessibility> accessibility,
                     std::shared_ptr<const history::HistoryManager> history)
        : app_(std::move(app)),
          accessibility_(std::move(accessibility)),
          history_(std::move(history)) {}
    void start_field_snapshot(std::int64_t entry_id,
                              std::optional<std::string> target_bundle_id) override;

private:
    std::weak_ptr<shell::App> app_;
    std::shared_ptr<accessibility::Accessibility> accessibility_;
    std::shared_ptr<const history::HistoryManager> history_;
};

}  // namespace wim_dax::app
