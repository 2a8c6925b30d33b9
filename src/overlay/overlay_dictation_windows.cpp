/*
 * Answers dictation's window requests by label: those for kOverlayLabel go to the recording
 * overlay, and other labels pass on to the wrapped DictationWindows unchanged. Calls without a
 * label have a fixed side, the main window going to the wrapped object and the overlay's creation,
 * showing and notices to the overlay. No state is kept here beyond the two shared pointers.
 */
#include "overlay/overlay_dictation_windows.h"

#include <algorithm>

namespace wim_dax::overlay {
namespace {

using actions::dictation::kOverlayLabel;

}  // namespace

OverlayDictationWindows::OverlayDictationWindows(
    std::shared_ptr<actions::dictation::DictationWindows> others,
    std::shared_ptr<RecordingOverlay> overlay)
    : others_(std::move(others)), overlay_(std::move(overlay)) {}

// The overlay's label joins the list only once its window is built, and only when the wrapped
// object has not listed it already, so this step never adds a duplicate.
std::vector<std::string> OverlayDictationWindows::webview_labels() const {
    auto labels = others_->webview_labels();
    if (overlay_->exists() && std::ranges::find(labels, kOverlayLabel) == labels.end()) {
        labels.emplace_back(kOverlayLabel);
    }
    return labels;
}

std::expected<bool, std::string> OverlayDictationWindows::is_focused(std::string_view label) {
    // The overlay never takes the focus.
    return label == kOverlayLabel ? false : others_->is_focused(label);
}

bool OverlayDictationWindows::window_exists(std::string_view label) const {
    return label == kOverlayLabel ? overlay_->exists() : others_->window_exists(label);
}

void OverlayDictationWindows::show_main_window() {
    others_->show_main_window();
}

bool OverlayDictationWindows::create_recording_overlay() {
    return overlay_->create_recording_overlay();
}

// The position passed in is not used, since show_placed takes no argument.
void OverlayDictationWindows::show_recording_overlay(settings::OverlayPosition) {
    overlay_->show_placed();
}

std::expected<void, std::string> OverlayDictationWindows::emit_to(std::string_view label,
                                                                  std::string_view event,
                                                                  const nlohmann::json& payload) {
    // Overlay events go straight to its window host, so they reach the overlay's page alone.
    if (label == kOverlayLabel) {
        return overlay_->window().emit(event, payload);
    }
    return others_->emit_to(label, event, payload);
}

std::expected<void, std::string> OverlayDictationWindows::hide(std::string_view label) {
    return label == kOverlayLabel ? overlay_->window().hide() : others_->hide(label);
}

void OverlayDictationWindows::show_notice(const std::string& text) {
    overlay_->show_notice_overlay(text);
}

bool OverlayDictationWindows::page_shown(std::string_view label) const {
    return label == kOverlayLabel ? overlay_->window().page_shown() : others_->page_shown(label);
}

}  // namespace wim_dax::overlay
