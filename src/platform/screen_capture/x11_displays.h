#pragma once

// The displays of an X server as RandR monitors, and the one the pointer is on.

#include <cstdint>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace wim_dax::platform::screen_capture {

struct DisplayArea {
    std::uint32_t display_id = 0;  // position in the server's list, from 1
    ::Atom name = None;            // the monitor's name; None for the whole root
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
    bool operator==(const DisplayArea&) const = default;
};

// The RandR monitors in the server's order; a server without them is one display, the root.
// Monitors that do not lie within the root are left out: a reply cut short by a connection
// that broke while it was read holds whatever the buffer held.
std::vector<DisplayArea> list_displays(::Display* display);

// True when the area is a rectangle of its own inside the screen's root of this size.
bool lies_within(const DisplayArea& area, std::uint32_t root_width, std::uint32_t root_height);

// The first display that contains the point; else the primary one, else the first.
std::optional<DisplayArea> choose_display(const std::vector<DisplayArea>& displays, int x, int y);

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The pointer on the root window; none when it cannot be read.
std::optional<ScreenPoint> pointer_position(::Display* display);

// The display under the pointer; none when the pointer cannot be read or there is no display.
std::optional<DisplayArea> pointer_display(::Display* display);

// `chosen` in a fresh list, with its current rectangle; none when it is gone.
std::optional<DisplayArea> find_display(const std::vector<DisplayArea>& displays,
                                        const DisplayArea& chosen);

}  // namespace wim_dax::platform::screen_capture
