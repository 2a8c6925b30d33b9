#include "overlay/recording_overlay.h"

#include <cmath>
#include <thread>

#include "actions/dictation/recording_overlay.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "settings/field/overlay_position.h"
#include "settings/field/recording_overlay_style.h"
#include "settings/settings_copy.h"

namespace wim_dax::overlay {
namespace {

using namespace std::chrono_literals;
using actions::dictation::overlay_generation;

// How long a correction or a notice stays up.
constexpr auto kCorrectionVisible = 4200ms;
constexpr auto kFadeOut = 300ms;

nlohmann::json finite_or_null(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The hide of a correction or a notice, on a thread of its own: each step acts only while
// nothing was shown or hidden since it appeared.
void hide_correction_later(std::shared_ptr<OverlayWindowHost> window,
                           std::shared_ptr<actions::dictation::MainThread> main_thread,
                           std::shared_ptr<platform::EventSink> events, Sleeper sleep,
                           std::uint64_t generation) {
    const auto unchanged = [generation] {
        return overlay_generation().load(std::memory_order_relaxed) == generation;
    };
    // The time to read counts from when the card is on the screen; a page that never draws it
    // does not keep the overlay up.
    if (!actions::dictation::wait_for_overlay_page([&window] { return window->page_shown(); },
                                                   unchanged, sleep)) {
        return;
    }
    sleep(kCorrectionVisible);
    if (!unchanged()) {
        return;
    }
    (void)events->emit("hide-overlay", nullptr);
    sleep(kFadeOut);
    if (!unchanged()) {
        return;
    }
    (void)main_thread->post([window] { (void)window->hide(); });
}

}  // namespace

void sleep_whole(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::optional<PointerPixels> input_synthesis_pointer(input_synthesis::InputSynthesisState* state) {
    if (!state) {
        return std::nullopt;
    }
    auto guard = state->lock_existing();
    if (!guard) {
        return std::nullopt;
    }
    const auto position = (*guard)->pointer_position();
    if (!position) {
        return std::nullopt;
    }
    return PointerPixels{position->x, position->y};
}

RecordingOverlay::RecordingOverlay(RecordingOverlayParts parts) : parts_(std::move(parts)) {}

bool RecordingOverlay::create_recording_overlay() {
    if (parts_.window->exists()) {
        return true;
    }
    const auto current = settings::read_copy(*parts_.settings);
    if (settings::field::overlay_position(*current) == settings::OverlayPosition::None) {
        return false;
    }
    const auto style = settings::field::recording_overlay_style(*current);
    const OverlaySize size = overlay_size(style);
    const auto position = calculate_overlay_position(style, size);
    if (!position) {
        return false;
    }
    auto created = parts_.window->create({parts_.page_url, *position, size});
    if (!created) {
        log::error(kLogTarget, "Failed to create recording overlay panel: {}", created.error());
        return false;
    }
    return parts_.window->exists();
}

std::optional<OverlayPoint> RecordingOverlay::calculate_overlay_position(
    settings::RecordingOverlayStyle style, OverlaySize size) {
    // The pointer is read first: its lock is not held while the displays are queried.
    const auto pointer = parts_.pointer ? parts_.pointer() : std::nullopt;
    const DisplayLayout layout = parts_.window->displays();
    return overlay::calculate_overlay_position(
        layout, pointer, settings::field::overlay_position(*parts_.settings), style, size);
}

void RecordingOverlay::update_overlay_geometry() {
    if (!parts_.window->exists()) {
        return;
    }
    const auto style = settings::field::recording_overlay_style(*parts_.settings);
    const OverlaySize size = overlay_size(style);
    (void)parts_.window->resize(size);
    if (const auto position = calculate_overlay_position(style, size)) {
        (void)parts_.window->move(*position);
    }
}

void RecordingOverlay::show_placed() {
    update_overlay_geometry();
    (void)parts_.window->show();
}

void RecordingOverlay::show_correction_overlay(const std::string& original,
                                               const std::string& corrected, double confidence,
                                               std::uint64_t additional_count) {
    show_for_a_while(kCorrectionOverlaySize, "show-correction-overlay",
                     {{"original", original},
                      {"corrected", corrected},
                      {"confidence", finite_or_null(confidence)},
                      {"additionalCount", additional_count}});
}

void RecordingOverlay::show_notice_overlay(const std::string& text) {
    show_for_a_while(notice_overlay_size(parts_.window->notice_text_width(text)),
                     "show-notice-overlay", {{"text", text}});
}

void RecordingOverlay::show_for_a_while(OverlaySize size, std::string_view event,
                                        const nlohmann::json& payload) {
    if (settings::field::overlay_position(*parts_.settings) == settings::OverlayPosition::None) {
        return;
    }
    if (!create_recording_overlay() || !parts_.window->exists()) {
        return;
    }
    const std::uint64_t generation =
        overlay_generation().fetch_add(1, std::memory_order_relaxed) + 1;
    (void)parts_.window->resize(size);
    if (const auto position =
            calculate_overlay_position(settings::RecordingOverlayStyle::Detailed, size)) {
        (void)parts_.window->move(*position);
    }
    (void)parts_.window->show();
    (void)parts_.events->emit(event, payload);
    // The overlay's page may still be loading: its own window holds the event until it listens.
    (void)parts_.window->emit(event, payload);
    // Detached: it holds the window, main thread, events and sleep it uses by copy.
    (void)threads::spawn_detached(
        {.name = "overlay-hide"}, [window = parts_.window, main_thread = parts_.main_thread,
                                   events = parts_.events, sleep = parts_.sleep, generation] {
            hide_correction_later(window, main_thread, events, sleep, generation);
        });
}

}  // namespace wim_dax::overlay
