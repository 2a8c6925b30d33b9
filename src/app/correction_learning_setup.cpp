#include "app/correction_learning_setup.h"

#include "correction_tracker/correction_monitoring.h"
#include "correction_tracker/desktop_destination_apps.h"
#include "correction_tracker/field_snapshot.h"
#include "overlay/recording_overlay.h"
#include "platform/log/log.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::app {
namespace {

namespace ct = correction_tracker;

constexpr std::string_view kLog = "wim_dax::correction_tracker";

// The recording overlay's notice, run on the main thread.
class OverlayNotice final : public ct::CorrectionNotice {
public:
    explicit OverlayNotice(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}
    void show_correction_overlay(const std::string& original, const std::string& corrected,
                                 double confidence, std::uint64_t additional_count) override {
        const auto app = app_.lock();
        if (!app)
            return;
        auto posted = app->run_on_main_thread([weak = app_, original, corrected, confidence,
                                               additional_count] {
            const auto app = weak.lock();
            const auto overlay = app ? app->try_state<overlay::RecordingOverlay>() : nullptr;
            if (overlay)
                overlay->show_correction_overlay(original, corrected, confidence, additional_count);
        });
        if (!posted)
            log::warn(kLog, "Failed to show correction overlay: {}", posted.error());
    }

private:
    std::weak_ptr<shell::App> app_;
};

class ManagerSnapshotHistory final : public ct::SnapshotHistory {
public:
    explicit ManagerSnapshotHistory(std::shared_ptr<const history::HistoryManager> manager)
        : manager_(std::move(manager)) {}
    std::expected<void, std::string> update_field_snapshot(std::int64_t id,
                                                           const std::string& text) override {
        return manager_->update_field_snapshot(id, text);
    }
    std::expected<void, std::string> mark_field_snapshot_skipped(
        std::int64_t id, const std::optional<std::string>& text) override {
        return manager_->mark_field_snapshot_skipped(id, text);
    }
    std::expected<void, std::string> record_field_snapshot_failure(
        std::int64_t id, const std::string& message) override {
        return manager_->mark_field_snapshot_failed(id, message);
    }

private:
    std::shared_ptr<const history::HistoryManager> manager_;
};

std::shared_ptr<ct::CancellableClock> snapshot_clock(const shell::App& app) {
    const auto held = app.try_state<FieldSnapshotClock>();
    return held ? held->clock : std::make_shared<ct::CancellableClock>();
}

void spawn_blocking(const shell::App& app, std::function<void()> task) {
    const auto runtime = app.try_state<tasks::TaskRuntime>();
    if (!runtime || !runtime->spawn_blocking(std::move(task)))
        log::error(kLog, "OS can't spawn worker thread: the shared runtime has stopped");
}

}  // namespace

void stop_correction_watches(const shell::App& app) {
    if (const auto spans = app.try_state<ct::InsertedSpanTracker>())
        ct::stop_correction_monitoring(*spans);
    if (const auto snapshots = app.try_state<FieldSnapshotClock>())
        snapshots->clock->cancel();
}

void AppCorrectionMonitor::start_monitoring(
    actions::text_output::CorrectionMonitoringRequest request) {
    const auto app = app_.lock();
    if (!app)
        return;
    ct::MonitoringContext context{
        .spans = app->try_state<ct::InsertedSpanTracker>(),
        .store = app->try_state<ct::CorrectionStore>(),
        .recent_input = app->try_state<ct::RecentInputTracker>(),
        .accessibility = accessibility_,
        .apps = std::make_shared<ct::DesktopDestinationApps>(),
        .events = app->event_sink(),
        .notice = std::make_shared<OverlayNotice>(app_),
    };
    spawn_blocking(*app, [context = std::move(context), request = std::move(request)]() mutable {
        ct::start_correction_monitoring(context, std::move(request.inserted_text),
                                        std::move(request.target_bundle_id),
                                        std::move(request.target_localized_name));
    });
}

void AppFieldSnapshot::start_field_snapshot(std::int64_t entry_id,
                                            std::optional<std::string> target_bundle_id) {
    const auto app = app_.lock();
    if (!app)
        return;
    ct::FieldSnapshotInputs inputs{
        .history = std::make_shared<ManagerSnapshotHistory>(history_),
        .events = app->event_sink(),
        .reader = std::make_shared<ct::AccessibilityFieldReader>(
            accessibility_, std::make_shared<ct::DesktopDestinationApps>(),
            std::move(target_bundle_id)),
        .clock = snapshot_clock(*app),
        .entry_id = entry_id,
    };
    spawn_blocking(*app, [inputs = std::move(inputs)] { ct::run_field_snapshot_task(inputs); });
}

}  // namespace wim_dax::app
