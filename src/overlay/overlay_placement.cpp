/*
 * Computes overlay sizes and positions from plain values, with no window calls and no state.
 * overlay_display picks the display, and calculate_overlay_position centres the given size on it.
 * Sizes come from overlay_size for a style or from notice_overlay_size for a measured sentence.
 */
#include "overlay/overlay_placement.h"

#include <algorithm>
#include <cmath>

namespace wim_dax::overlay {
namespace {

// The pointer is in physical pixels and the bounds in logical points, so it is divided by the
// scale first: 3000 at scale 2 is 1500. Right and bottom edges are exclusive, so a point on a
// shared edge belongs to one display only.
bool contains(const DisplayBounds& display, PointerPixels pointer) {
    const int scale = display.scale > 0 ? display.scale : 1;
    const int x = pointer.x / scale;
    const int y = pointer.y / scale;
    const int left = static_cast<int>(display.x);
    const int top = static_cast<int>(display.y);
    return left <= x && x < left + static_cast<int>(display.width) && top <= y &&
           y < top + static_cast<int>(display.height);
}

// Room a line keeps free for the rounding of the page's own measure.
constexpr int kLineSlack = 4;
// The share of a wrapped line that words fill at the least: a word that does not fit goes
// whole to the next line.
constexpr double kWrappedFill = 0.8;

}  // namespace

OverlaySize notice_overlay_size(double text_width) {
    // 480 - 28 - 4 leaves 448 points for text.
    const int inner = kNoticeMaxWidth - kNoticeFrameWidth - kLineSlack;
    const double width = std::max(text_width, 0.0);
    if (width <= inner) {
        // A width of 100 gives 132, raised to the minimum of 160.
        const int fitted = static_cast<int>(std::ceil(width)) + kNoticeFrameWidth + kLineSlack;
        return {std::max(fitted, kNoticeMinWidth), kNoticeLineHeight + kNoticeFrameHeight};
    }
    // Counting on lines only 80% full, 358.4 points, a width of 1000 takes 3 lines and a height of
    // 3 * 16 + 22 = 70.
    const int lines = static_cast<int>(std::ceil(width / (inner * kWrappedFill)));
    return {kNoticeMaxWidth, lines * kNoticeLineHeight + kNoticeFrameHeight};
}

OverlaySize overlay_size(settings::RecordingOverlayStyle style) {
    switch (style) {
        case settings::RecordingOverlayStyle::Compact:
            return {80, 28};
        case settings::RecordingOverlayStyle::Detailed:
            return {234, 44};
        case settings::RecordingOverlayStyle::Minimal:
            return {18, 18};
        case settings::RecordingOverlayStyle::Notch:
            return {190, 30};
    }
    return {80, 28};
}

std::optional<DisplayBounds> overlay_display(const DisplayLayout& layout,
                                             std::optional<PointerPixels> pointer) {
    if (pointer) {
        for (const DisplayBounds& display : layout.displays) {
            if (contains(display, *pointer)) {
                return display;
            }
        }
    }
    // Reached without a pointer or with one outside every display. An index past the end of the
    // list is ignored and the first display serves.
    if (layout.main && *layout.main < layout.displays.size()) {
        return layout.displays[*layout.main];
    }
    if (layout.displays.empty()) {
        return std::nullopt;
    }
    return layout.displays.front();
}

std::optional<OverlayPoint> calculate_overlay_position(const DisplayLayout& layout,
                                                       std::optional<PointerPixels> pointer,
                                                       settings::OverlayPosition position,
                                                       settings::RecordingOverlayStyle style,
                                                       OverlaySize size) {
    const auto display = overlay_display(layout, pointer);
    if (!display) {
        return std::nullopt;
    }
    const double x = display->x + (display->width - size.width) * 0.5;
    // The notch style ignores the position setting.
    if (style == settings::RecordingOverlayStyle::Notch) {
        return OverlayPoint{x, display->y};
    }
    if (position == settings::OverlayPosition::Top) {
        return OverlayPoint{x, display->y + 46};
    }
    // Every position but Top ends here: a height of 44 on a 1080-point display at y 0 gives 1021.
    return OverlayPoint{x, display->y + display->height - size.height - 15};
}

}  // namespace wim_dax::overlay
