/*
 * Turns the X server's monitor layout into rectangles of the root window and picks one by point,
 * by pointer or by an earlier choice. list_displays asks the server anew on each call, filters the
 * monitors through lies_within and falls back to the whole root, so its result is never empty.
 * pointer_display feeds that list and pointer_position to choose_display. No list is cached here,
 * so a kept DisplayArea is brought up to date through find_display.
 */
#include "platform/screen_capture/x11_displays.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace wim_dax::platform::screen_capture {
namespace {

struct FreeMonitors {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

bool has_randr_monitors(::Display* display) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Monitors came with RandR 1.5, so 1.4 is refused while 1.5 and 2.0 pass. The version is asked
    // only once the extension is known to exist.
    return XRRQueryExtension(display, &event_base, &error_base) != 0 &&
           XRRQueryVersion(display, &major, &minor) != 0 && (major > 1 || minor >= 5);
}

bool contains(const DisplayArea& area, int x, int y) {
    // Right and bottom edges are exclusive: with x 0 and width 1920, point 1919 is inside and 1920
    // belongs to a neighbour starting there.
    return x >= area.x && y >= area.y && x - area.x < static_cast<long>(area.width) &&
           y - area.y < static_cast<long>(area.height);
}

}  // namespace

bool lies_within(const DisplayArea& area, std::uint32_t root_width, std::uint32_t root_height) {
    // The sign checks must precede the casts, and the sums are 64-bit because in 32 bits 10 +
    // 4294967290 would wrap to 4 and pass.
    return area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
           std::uint64_t(area.x) + area.width <= root_width &&
           std::uint64_t(area.y) + area.height <= root_height;
}

std::vector<DisplayArea> list_displays(::Display* display) {
    const int screen = DefaultScreen(display);
    const DisplayArea root{.display_id = 1,
                           .width = static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                           .height = static_cast<std::uint32_t>(DisplayHeight(display, screen))};
    if (!has_randr_monitors(display)) {
        return {root};
    }
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, FreeMonitors> monitors(
        XRRGetMonitors(display, RootWindow(display, screen), True, &count));
    if (!monitors || count < 1) {
        return {root};
    }
    std::vector<DisplayArea> displays;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors.get()[i];
        // The id is taken before filtering, so it may skip numbers: if the second of three
        // monitors is dropped, ids 1 and 3 remain. A negative size becomes 0, which lies_within
        // rejects.
        const DisplayArea area{.display_id = static_cast<std::uint32_t>(i + 1),
                               .name = monitor.name,
                               .x = monitor.x,
                               .y = monitor.y,
                               .width = static_cast<std::uint32_t>(std::max(monitor.width, 0)),
                               .height = static_cast<std::uint32_t>(std::max(monitor.height, 0)),
                               .primary = monitor.primary != 0};
        if (lies_within(area, root.width, root.height)) {
            displays.push_back(area);
        }
    }
    if (displays.empty()) {
        return {root};
    }
    return displays;
}

std::optional<DisplayArea> choose_display(const std::vector<DisplayArea>& displays, int x, int y) {
    if (displays.empty()) {
        return std::nullopt;
    }
    const auto containing =
        std::ranges::find_if(displays, [&](const DisplayArea& d) { return contains(d, x, y); });
    if (containing != displays.end()) {
        return *containing;
    }
    const auto primary = std::ranges::find_if(displays, &DisplayArea::primary);
    return primary != displays.end() ? *primary : displays.front();
}

std::optional<ScreenPoint> pointer_position(::Display* display) {
    ::Window root = None, child = None;
    ScreenPoint at;
    int window_x = 0, window_y = 0;
    unsigned int mask = 0;
    // Zero also means that the pointer is on another screen of the same display.
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &at.x, &at.y, &window_x,
                      &window_y, &mask) == 0) {
        return std::nullopt;
    }
    return at;
}

std::optional<DisplayArea> pointer_display(::Display* display) {
    const auto at = pointer_position(display);
    if (!at) {
        return std::nullopt;
    }
    return choose_display(list_displays(display), at->x, at->y);
}

std::optional<DisplayArea> find_display(const std::vector<DisplayArea>& displays,
                                        const DisplayArea& chosen) {
    const auto same = std::ranges::find_if(displays, [&](const DisplayArea& d) {
        return chosen.name == None ? d.name == None : d.name == chosen.name;
    });
    if (same == displays.end()) {
        return std::nullopt;
    }
    DisplayArea found = *same;
    // The match is by name because positions can shift: a monitor chosen as 2 and now listed as 1
    // is returned with id 2, so the caller's id stays stable.
    found.display_id = chosen.display_id;
    return found;
}

}  // namespace wim_dax::platform::screen_capture
