#pragma once

// The recording overlay window as the platform offers it: one window with one page, built
// hidden, that never takes the keyboard focus.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "overlay/overlay_placement.h"

namespace wim_dax::overlay {

inline constexpr std::string_view kOverlayTitle = "Recording";
inline constexpr std::string_view kOverlayPagePath = "/src/overlay/index.html";

struct OverlayWindowSpec {
    std::string url;
    OverlayPoint position;
    OverlaySize size;
};

class OverlayWindowHost {
public:
    virtual ~OverlayWindowHost() = default;

    // Any thread: whether the window has been built.
    virtual bool exists() const = 0;
    // Any thread: sends the event to the overlay's page only.
    virtual std::expected<void, std::string> emit(std::string_view event,
                                                  const nlohmann::json& payload) = 0;
    // Any thread: whether the window is on the screen with what it was last shown for drawn by
    // its page; a page still loading or drawing is not. A notice's time to be read counts from
    // then.
    virtual bool page_shown() const { return true; }

    // The rest runs on the main thread. `create` builds and realises the window hidden.
    virtual std::expected<void, std::string> create(const OverlayWindowSpec& spec) = 0;
    virtual std::expected<void, std::string> resize(OverlaySize size) = 0;
    virtual std::expected<void, std::string> move(OverlayPoint position) = 0;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> hide() = 0;
    virtual DisplayLayout displays() const = 0;
    // The width of `text` on one line in the notice's font, in points. The estimate of an
    // average letter where no fonts can be measured.
    virtual double notice_text_width(std::string_view text) const {
        return static_cast<double>(text.size()) * kNoticeFontPixels * 0.6;
    }
};

}  // namespace wim_dax::overlay
