/*
 * Declares a DictationWindows that wraps another one and takes over whatever concerns the
 * recording overlay. It can stand wherever dictation expects the plain interface.
 */
#pragma once

// The windows that dictation reaches, with the recording overlay served by the real overlay
// and every other window by the application's own form.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "overlay/recording_overlay.h"

namespace wim_dax::overlay {

// Ownership of both parts is shared, so they live at least as long as this object.
class OverlayDictationWindows final : public actions::dictation::DictationWindows {
public:
    OverlayDictationWindows(std::shared_ptr<actions::dictation::DictationWindows> others,
                            std::shared_ptr<RecordingOverlay> overlay);

    std::vector<std::string> webview_labels() const override;
    std::expected<bool, std::string> is_focused(std::string_view label) override;
    bool window_exists(std::string_view label) const override;
    void show_main_window() override;
    bool create_recording_overlay() override;
    void show_recording_overlay(settings::OverlayPosition position) override;
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::json& payload) override;
    std::expected<void, std::string> hide(std::string_view label) override;
    void show_notice(const std::string& text) override;
    bool page_shown(std::string_view label) const override;

private:
    // Neither pointer may be empty: the methods dereference them without a check.
    std::shared_ptr<actions::dictation::DictationWindows> others_;
    // Its window also receives the emits, hides and page_shown questions that carry the overlay's
    // label.
    std::shared_ptr<RecordingOverlay> overlay_;
};

}  // namespace wim_dax::overlay
