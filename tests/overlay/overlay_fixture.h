/*
 * Builds a recording overlay and the dictation app around it, with windows, main thread and
 * waiting time under the test's control. Settings changes and main-thread steps go through helpers
 * that finish before they return, and the outcome is read from the recorded events and window
 * calls. Code that sleeps blocks in the stepped sleeper until the test releases it, so a test
 * first waits for the sleep to begin, checks the state, and then lets it go. Tearing down frees
 * the sleepers before it stops the main thread.
 */
#pragma once

// The overlay over real settings in a temporary home, the headless main thread, a recording
// window on one 1440 x 900 display and a sleeper the test lets go step by step.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "actions/dictation/dictation_app.h"
#include "actions/dictation/headless_layers.h"
#include "overlay/overlay_dictation_windows.h"
#include "overlay/recording_overlay.h"
#include "platform/secrets/memory_secret_store.h"
#include "recording_overlay_window.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::overlay::test {

// Each sleep waits until the test releases it.
class SteppedSleeper {
public:
    // The nth sleep ends once n releases have been given. With one release the first sleep returns
    // and the second still waits. Releases are counted ahead, so one given before its sleep begins
    // lets that sleep pass at once. The duration is only recorded.
    void sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        asked_.push_back(duration);
        // The test and the sleepers wait on the same condition variable, so all are woken and each
        // checks its own condition.
        changed_.notify_all();
        const std::size_t mine = asked_.size();
        changed_.wait(lock, [&] { return released_ >= mine; });
    }
    // Waits until `count` sleeps have begun.
    bool wait_for_sleeps(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return asked_.size() >= count; });
    }
    void release_one() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<std::chrono::milliseconds> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Lets every sleep, present and future, end at once.
    void release_all() {
        std::lock_guard lock(mutex_);
        // The largest value satisfies every sleep number. A release_one after this would wrap the
        // count to zero, so this call has to be the last.
        released_ = static_cast<std::size_t>(-1);
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> asked_;
    std::size_t released_ = 0;
};

// The order of the members matters: the window and the overlay come after the settings, events,
// main thread and sleeper that the constructor's initializer list hands to the overlay.
class OverlayFixture {
public:
    static DisplayLayout one_display() {
        return {.displays = {{.x = 0, .y = 0, .width = 1440, .height = 900}}, .main = 0};
    }

    explicit OverlayFixture(DisplayLayout layout = one_display())
        : window(std::make_shared<RecordingOverlayWindow>(std::move(layout))),
          overlay(std::make_shared<RecordingOverlay>(
              RecordingOverlayParts{.settings = &settings,
                                    .window = window,
                                    .main_thread = main_thread,
                                    .events = events,
                                    .pointer = nullptr,
                                    .page_url = "http://127.0.0.1:1420/src/overlay/index.html",
                                    .sleep = [sleeper = sleeper](auto d) { sleeper->sleep(d); }})) {
        app.settings = &settings;
        app.events = events;
        app.main_thread = main_thread;
        app.windows = std::make_shared<OverlayDictationWindows>(headless_windows, overlay);
        // The first load stores the defaults and says so; tests watch what comes after.
        (void)settings::read_copy(settings);
        events->clear();
    }

    ~OverlayFixture() {
        // Must come first: a sleep still waiting would hold up its thread while the main thread is
        // being stopped.
        sleeper->release_all();
        main_thread->stop();
    }

    // Applies the change to a copy, writes it back and then clears the events, so a test does not
    // see those recorded during its own setup.
    template <typename Change>
    void change_settings(Change change) {
        auto copy = settings::read_copy(settings);
        change(*copy);
        settings::write_copy(settings, copy);
        events->clear();
    }

    // Runs `step` on the main thread and waits for it.
    template <typename Step>
    void on_main_thread(Step step) {
        // A failed post ends only this helper, not the test that called it. Without the drain the
        // caller could look at the result before the step has run.
        ASSERT_TRUE(main_thread->post(step));
        main_thread->drain();
    }

    wim_dax::test::TempHome home;
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    // Keeps a plain pointer to the event recorder, which is therefore declared earlier and
    // destroyed later. The home comes before both, since the store path is the default one.
    settings::SettingsService settings{{.store_path = settings::default_settings_store_path,
                                        .secrets = std::make_shared<secrets::MemorySecretStore>(),
                                        .events = events.get()}};
    std::shared_ptr<actions::dictation::HeadlessMainThread> main_thread =
        std::make_shared<actions::dictation::HeadlessMainThread>();
    std::shared_ptr<actions::dictation::HeadlessWindows> headless_windows =
        std::make_shared<actions::dictation::HeadlessWindows>();
    // Shared with the overlay's sleep callback, which holds its own reference.
    std::shared_ptr<SteppedSleeper> sleeper = std::make_shared<SteppedSleeper>();
    // Left without an initializer because it depends on the display layout given to the
    // constructor.
    std::shared_ptr<RecordingOverlayWindow> window;
    std::shared_ptr<RecordingOverlay> overlay;
    actions::dictation::DictationApp app;
};

}  // namespace wim_dax::overlay::test
