/*
 * Plays the application's side for the route tests: one fake holds a model id, one hands out a
 * fixed transcriber, and one writes down calls as lines of text. A test builds them, lets the
 * routes call them, and then compares calls() with the lines it expects. The model fake and the
 * recorder each guard their state with a mutex, as the routes may call from another thread than
 * the test's.
 */
#pragma once

// Stand-ins for the application behind the routes: a transcription manager with a settable
// model, the manager file transcription uses, and the application's windows and events.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/dictation/transcription_coordinator.h"
#include "http_api/app_control.h"
#include "http_api/file_transcription_source.h"
#include "models/transcription_control.h"

namespace wim_dax::http_api::test {

class LoadedModel final : public models::TranscriptionControl {
public:
    std::optional<std::string> get_current_model() const override {
        std::lock_guard lock(mutex_);
        return model_;
    }
    std::expected<void, std::string> load_model(std::string_view model_id) override {
        std::lock_guard lock(mutex_);
        // Any id is accepted and replaces the one before; the view is copied, as its text may be
        // gone after the call.
        model_ = std::string(model_id);
        return {};
    }
    std::expected<void, std::string> unload_model() override {
        std::lock_guard lock(mutex_);
        model_.reset();
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> model_;
};

class HarnessSource final : public FileTranscriptionSource {
public:
    explicit HarnessSource(std::shared_ptr<stt::FileTranscriber> manager)
        : manager_(std::move(manager)) {}
    std::shared_ptr<stt::FileTranscriber> resolve_file_transcription_manager() override {
        // Gives back the pointer it was built with, null included, and shares ownership of it.
        return manager_;
    }

private:
    std::shared_ptr<stt::FileTranscriber> manager_;
};

// Records what the routes ask; a cancel goes on to the coordinator, as the application's does.
class RecordingAppControl final : public AppControl {
public:
    explicit RecordingAppControl(actions::TranscriptionCoordinator* coordinator = nullptr)
        : coordinator_(coordinator) {}

    void cancel_current_operation() override {
        record("cancel");
        // The cancel is recorded first; without a coordinator nothing more happens. The
        // coordinator is not owned and must outlive this object.
        if (coordinator_ != nullptr) {
            (void)coordinator_->notify_cancelled(false);
        }
    }
    void show_main_window() override { record("show main"); }
    void show_detail_window(std::string_view section) override {
        record("show detail " + std::string(section));
    }
    void set_tray_visibility(bool visible) override {
        record(visible ? "tray shown" : "tray hidden");
        // record() has let go of the mutex by now, so the callback may itself call calls() or
        // broadcast().
        if (during_tray) {
            during_tray();
        }
    }
    std::vector<AppWindowInfo> list_windows() override {
        std::lock_guard lock(mutex_);
        return windows;
    }
    std::expected<void, std::string> broadcast(std::string_view event,
                                               const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        if (broadcast_error) {
            return std::unexpected(*broadcast_error);
        }
        // Pushed directly, since record() would lock the mutex already held here. A failed
        // broadcast leaves no line. Event x with {"a":1} gives: emit x {"a":1}
        calls_.push_back("emit " + std::string(event) + " " + payload.dump());
        return {};
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<AppWindowInfo> windows;
    std::optional<std::string> broadcast_error;
    std::function<void()> during_tray;  // runs inside each tray change

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    actions::TranscriptionCoordinator* coordinator_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace wim_dax::http_api::test
