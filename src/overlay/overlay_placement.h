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
// A notice's sentence as its page draws it: wrapped inside the card's padding and border.
inline constexpr int kNoticeFontPixels = 12;
inline constexpr int kNoticeLineHeight = 16;
inline constexpr int kNoticeMinWidth = 160;
inline constexpr int kNoticeMaxWidth = 480;
inline constexpr int kNoticeFrameWidth = 28;   // left and right padding and border
inline constexpr int kNoticeFrameHeight = 22;  // top and bottom

// The size of a notice whose sentence is `text_width` points wide on one line: the whole sentence
// on one line where it fits, else wrapped over as many lines as a word wrap may take, so that
// none of it is cut off.
OverlaySize notice_overlay_size(double text_width);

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
