#include "actions/dictation/recording_overlay.h"

#include <chrono>
#include <thread>

#include "platform/threads/thread.h"
#include "settings/settings_enums.h"

namespace wim_dax::actions::dictation {

std::atomic<std::uint64_t>& overlay_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void show_overlay_state(const DictationApp& app, std::string_view state, std::string_view mode) {
    auto windows = app.windows;
    auto* settings_service = app.settings;
    std::string state_text(state);
    std::string mode_text(mode.empty() ? "dictate" : mode);
    (void)app.main_thread->post([windows, settings_service, state_text, mode_text] {
        const settings::AppSettings current = settings_service->get_settings();
        if (current.overlay_position == settings::OverlayPosition::None) {
            return;
        }
        if (!windows->create_recording_overlay()) {
            return;
        }
        overlay_generation().fetch_add(1);
        windows->show_recording_overlay(current.overlay_position);
        if (!windows->window_exists(kOverlayLabel)) {
            return;
        }
        const nlohmann::json payload = {
            {"state", state_text},
            {"style", std::string(settings::to_stored_name(current.recording_overlay_style))},
            {"mode", mode_text}};
        (void)windows->emit_to(kOverlayLabel, "show-overlay", payload);
    });
}

void hide_recording_overlay(const DictationApp& app) {
    (void)app.main_thread->post([app] { run_overlay_hide_task(app); });
}

void run_overlay_hide_task(const DictationApp& app) {
    if (!app.windows->window_exists(kOverlayLabel)) {
        return;
    }
    const std::uint64_t generation = overlay_generation().fetch_add(1) + 1;
    (void)app.windows->emit_to(kOverlayLabel, "hide-overlay", nullptr);
    auto windows = app.windows;
    auto main_thread = app.main_thread;
    // A show within the fade-out keeps the window: the next dictation may already be recording.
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
