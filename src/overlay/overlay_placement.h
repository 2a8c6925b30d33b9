#pragma once

// Where the recording overlay goes: the size of each style and its place on the display that
// holds the pointer. Pure functions over a description of the displays.

#include <cstddef>
#include <optional>
#include <vector>

#include "settings/settings_enums.h"

namespace wim_dax::overlay {

struct OverlaySize {
    int width = 0;
    int height = 0;
    bool operator==(const OverlaySize&) const = default;
};

// The correction overlay's size; it is placed by the rule of the detailed style.
inline constexpr OverlaySize kCorrectionOverlaySize{300, 72};
// The size of a one-line notice, placed the same way.
inline constexpr OverlaySize kNoticeOverlaySize{300, 36};

OverlaySize overlay_size(settings::RecordingOverlayStyle style);

// One display in logical points of the global desktop (origin top left, y downwards).
struct DisplayBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int scale = 1;  // physical pixels per logical point
};

struct DisplayLayout {
    std::vector<DisplayBounds> displays;  // in the platform's order
    std::optional<std::size_t> main;      // the primary display, when the platform names one
};

struct PointerPixels {
    int x = 0;
    int y = 0;
};

struct OverlayPoint {
    double x = 0;
    double y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

// The display that contains the pointer, else the main one (the primary, else the first);
// none when there is no display at all.
std::optional<DisplayBounds> overlay_display(const DisplayLayout& layout,
                                             std::optional<PointerPixels> pointer);

// The top-left corner of an overlay of `size` on that display: centred, flush with the top for
// the notch style, 46 points below the top for `top`, 15 above the bottom otherwise.
std::optional<OverlayPoint> calculate_overlay_position(const DisplayLayout& layout,
                                                       std::optional<PointerPixels> pointer,
                                                       settings::OverlayPosition position,
                                                       settings::RecordingOverlayStyle style,
                                                       OverlaySize size);

}  // namespace wim_dax::overlay
