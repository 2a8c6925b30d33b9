/*
 * Shows and hides the recording overlay through tasks posted to the main thread, so callers need
 * not wait for the window. Showing and hiding both raise one shared counter, and a delayed step
 * compares the value it remembers with the current one before it acts. Delays are slept on
 * detached threads, which post back to the main thread for the hide. A notice joins these parts:
 * show, wait for the page, hold, then the hide task.
 */
#include "actions/dictation/recording_overlay.h"

#include <chrono>
#include <thread>

#include "platform/threads/thread.h"
#include "settings/field/overlay_position.h"
#include "settings/field/recording_overlay_style.h"
#include "settings/settings_copy.h"
#include "settings/settings_enums.h"

namespace wim_dax::actions::dictation {

// One counter serves the whole process; being atomic, it can be read from the notice thread as
// well as from the main thread.
std::atomic<std::uint64_t>& overlay_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

namespace {

constexpr auto kPageCheck = std::chrono::milliseconds(50);
constexpr auto kPageWait = std::chrono::seconds(10);

// Main thread: false when the overlay is not shown (none by setting, or it cannot be made).
bool show_overlay_now(const DictationApp& app, const std::string& state, const std::string& mode) {
    const auto current_copy = settings::read_copy(*app.settings);
    const settings::AppSettings& current = *current_copy;
    if (settings::field::overlay_position(current) == settings::OverlayPosition::None) {
        return false;
    }
    if (!app.windows->create_recording_overlay()) {
        return false;
    }
    // Raised after both early returns, so a show that is skipped leaves a pending hide in force.
    overlay_generation().fetch_add(1);
    app.windows->show_recording_overlay(settings::field::overlay_position(current));
    if (!app.windows->window_exists(kOverlayLabel)) {
        return true;
    }
    const nlohmann::json payload = {
        {"state", state},
        {"style",
         std::string(settings::to_stored_name(settings::field::recording_overlay_style(current)))},
        {"mode", mode}};
    (void)app.windows->emit_to(kOverlayLabel, "show-overlay", payload);
    return true;
}

}  // namespace

bool wait_for_overlay_page(const std::function<bool()>& shown,
                           const std::function<bool()>& unchanged,
                           const std::function<void(std::chrono::milliseconds)>& sleep) {
    // If the page never reports itself shown, this sleeps 200 times 50 ms and then leaves the
    // loop. The result is still true, so the caller's hold begins after about ten seconds even
    // then.
    for (std::chrono::milliseconds waited{0}; !shown() && waited < kPageWait;
         waited += kPageCheck) {
        sleep(kPageCheck);
        if (!unchanged()) {
            return false;
        }
    }
    return true;
}

void show_overlay_state(const DictationApp& app, std::string_view state, std::string_view mode) {
    (void)app.main_thread->post(
        [app, state = std::string(state), mode = std::string(mode.empty() ? "dictate" : mode)] {
            (void)show_overlay_now(app, state, mode);
        });
}

void show_overlay_notice(const DictationApp& app, std::string_view state,
                         std::chrono::milliseconds hold) {
    (void)app.main_thread->post([app, state = std::string(state), hold] {
        if (!show_overlay_now(app, state, "dictate")) {
            return;
        }
        // Read in the same main-thread task as the show, so no other posted show or hide can come
        // between the two.
        const std::uint64_t shown = overlay_generation().load();
        // Detached: it uses only the windows and main thread it holds by shared pointer.
        (void)threads::spawn_detached({.name = "overlay-notice"}, [app, shown, hold] {
            const auto unchanged = [shown] { return overlay_generation().load() == shown; };
            const auto drawn = [&app] { return app.windows->page_shown(kOverlayLabel); };
            const auto sleep = [](std::chrono::milliseconds step) {
                std::this_thread::sleep_for(step);
            };
            if (!wait_for_overlay_page(drawn, unchanged, sleep)) {
                return;
            }
            std::this_thread::sleep_for(hold);
            (void)app.main_thread->post([app, shown] {
                // Checked again on the main thread, since a new show may have come during the hold
                // or while this task was queued.
                if (overlay_generation().load() == shown) {
                    run_overlay_hide_task(app);
                }
            });
        });
    });
}

void show_overlay_text_notice(const DictationApp& app, std::string text) {
    (void)app.main_thread->post(
        [windows = app.windows, text = std::move(text)] { windows->show_notice(text); });
}

void hide_recording_overlay(const DictationApp& app) {
    (void)app.main_thread->post([app] { run_overlay_hide_task(app); });
}

void run_overlay_hide_task(const DictationApp& app) {
    if (!app.windows->window_exists(kOverlayLabel)) {
        return;
    }
    // With the counter at 4 this keeps 5. A show before the 300 ms are over makes it 6, the check
    // below fails and the window stays.
    const std::uint64_t generation = overlay_generation().fetch_add(1) + 1;
    (void)app.windows->emit_to(kOverlayLabel, "hide-overlay", nullptr);
    auto windows = app.windows;
    auto main_thread = app.main_thread;
    // A show within the fade-out keeps the window: the next dictation may already be recording.
    // Detached: it holds the windows and the main thread by shared pointer.
    (void)threads::spawn_detached({}, [windows, main_thread, generation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)main_thread->post([windows, generation] {
            if (overlay_generation().load() == generation) {
                (void)windows->hide(kOverlayLabel);
            }
        });
    });
}

}  // namespace wim_dax::actions::dictation
