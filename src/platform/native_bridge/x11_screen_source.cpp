/*
 * Supplies pictures of a display and the text read from them. Each capture first looks for a
 * Wayland route and falls back to the X server only when there is none; both ways end in a packed
 * bitmap put through the same size cap. Text recognition is separate: it takes a picture already
 * made and keeps one reader per mode behind a mutex. An exit handler takes that same mutex to end
 * the readers and refuse later reads.
 */
#include "platform/native_bridge/x11_screen_source.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/native_bridge/portal_screenshot.h"
#include "platform/native_bridge/wlroots_screen_copy.h"
#include "platform/screen_capture/bitmap_scaling.h"
#include "platform/screen_capture/x11_display_grab.h"
#include "platform/x11/display.h"

namespace wim_dax::platform::native_bridge {
namespace {

using screen_capture::DisplayArea;
using screen_capture::PixelPoint;
using screen_capture::RecognitionMode;
using screen_capture::ScreenBitmap;
using screen_capture::ScreenReader;
using screen_capture::TextRecognizer;

// The pointer in the picture's pixels, which may be a scaled copy of the area.
std::optional<PixelPoint> pointer_on(::Display* display, const DisplayArea& area,
                                     const ScreenBitmap& picture) {
    // A pointer outside the area gives none, which also keeps the unsigned arithmetic below free
    // of negative offsets. On an area 3840 wide shown in a picture 2200 wide, an offset of 1920
    // becomes 1920 * 2200 / 3840 = 1100. The product is taken in 64 bits and before the division,
    // so that neither overflow nor early rounding spoils it.
    const auto at = screen_capture::pointer_position(display);
    if (!at || at->x < area.x || at->y < area.y ||
        at->x - area.x >= static_cast<std::int64_t>(area.width) ||
        at->y - area.y >= static_cast<std::int64_t>(area.height)) {
        return std::nullopt;
    }
    return PixelPoint{
        .x = static_cast<std::uint32_t>(std::uint64_t(at->x - area.x) * picture.width / area.width),
        .y = static_cast<std::uint32_t>(std::uint64_t(at->y - area.y) * picture.height /
                                        area.height)};
}

// The two ways to get a picture without the X server; capture_display picks the matching function
// by this value.
enum class WaylandRoute { ScreenCopy, PortalScreenshot };

// How a Wayland desktop's screen is read; none in an X11 session or where it offers no way.
std::optional<WaylandRoute> wayland_route() {
    // The screen copy wins when both are available.
    if (wlroots_screen_copy_available()) {
        return WaylandRoute::ScreenCopy;
    }
    if (portal_screenshot_available()) {
        return WaylandRoute::PortalScreenshot;
    }
    return std::nullopt;
}

// The route is worked out anew on each call and not stored, so the object's only lasting state is
// that of the text recognition.
class X11ScreenSource final : public ScreenSource {
public:
    bool recording_permitted() override { return screen_capture_route().has_value(); }
    std::string unavailable_reason() override { return screen_unavailable_reason(); }

    // A Wayland desktop tells no client where the pointer is: its screen is one display.
    std::optional<DisplayArea> active_display() override {
        // No size is given, as none is known before the capture; capture_display uses just the
        // identifier on this route.
        if (wayland_route()) {
            return DisplayArea{.display_id = 1, .primary = true};
        }
        const auto display = x11::XDisplay::open();
        if (!display) {
            return std::nullopt;
        }
        return screen_capture::pointer_display(display->get());
    }

    std::expected<DisplayPicture, std::string> capture_display(const DisplayArea& chosen) override {
        if (const auto route = wayland_route()) {
            auto copied = *route == WaylandRoute::ScreenCopy ? copy_wlroots_screen()
                                                             : take_portal_screenshot();
            if (!copied) {
                return std::unexpected(copied.error());
            }
            // The copy carries an identifier of its own, such as the fixed 1 of a PPM picture; the
            // caller gets back the one it asked for.
            copied->display_id = chosen.display_id;
            // The pointer is left unset on this route, so the text is read without one.
            return DisplayPicture{
                .bitmap = screen_capture::cap_longer_side(std::move(*copied), kCaptureSizeCap)};
        }
        const auto display = x11::XDisplay::open();
        if (!display) {
            return std::unexpected(std::string(screen_capture::kDisplayUnavailable));
        }
        // The displays are listed again, since monitors can change between the choice and the
        // capture; a display no longer found is an error.
        const auto area =
            screen_capture::find_display(screen_capture::list_displays(display->get()), chosen);
        if (!area) {
            return std::unexpected(std::string(screen_capture::kDisplayUnavailable));
        }
        const auto raw = screen_capture::grab_display_area(display->get(), *area);
        if (!raw) {
            return std::unexpected(raw.error());
        }
        // A server that stops (the session ends) answers nothing more: what was read from it
        // on the way may be a reply cut short.
        if (display->connection_lost()) {
            return std::unexpected(std::string(screen_capture::kDisplayUnavailable));
        }
        auto bitmap = screen_capture::render_packed_bgra(*raw);
        if (!bitmap) {
            return std::unexpected(std::string(kRenderFailed));
        }
        bitmap->display_id = chosen.display_id;
        DisplayPicture picture{
            .bitmap = screen_capture::cap_longer_side(std::move(*bitmap), kCaptureSizeCap)};
        // Must come after the cap, because the pointer is scaled to the size of the final picture.
        picture.pointer = pointer_on(display->get(), *area, picture.bitmap);
        return picture;
    }

    std::expected<screen_capture::TextReading, std::string> recognize_text(
        const DisplayPicture& picture, std::string_view quality,
        std::chrono::steady_clock::time_point deadline) override {
        const RecognitionMode mode = screen_capture::recognition_mode(quality);
        // Held through both the making of an engine and the whole read: reads run one at a time,
        // and the exit handler cannot end an engine in use.
        const std::lock_guard lock(mutex_);
        if (ended_) {
            return std::unexpected("The text recognizer has shut down with the program.");
        }
        // The mode's value is the index, so the array must have a slot for each mode.
        std::unique_ptr<ScreenReader>& reader = readers_[static_cast<std::size_t>(mode)];
        if (!reader) {
            auto made = TextRecognizer::create(mode);
            // The slot stays empty on failure, so the next call in this mode tries again.
            if (!made) {
                return std::unexpected(made.error());
            }
            reader = std::make_unique<ScreenReader>(std::move(*made));
            end_engines_at_exit();
        }
        return reader->read(picture.bitmap, picture.pointer, deadline);
    }

private:
    // libtesseract's own caches, made with the first engine, complain at exit of engines still
    // open; registered after them, this ends the engines first, waiting for a running read.
    void end_engines_at_exit() {
        // Shared by the whole process: the first source to make an engine registers the handler,
        // and later calls return at once.
        static X11ScreenSource* source = nullptr;
        if (source != nullptr) {
            return;
        }
        source = this;
        // Exit handlers run in reverse order of registration, which is why this is registered only
        // once an engine exists. The lambda captures nothing, as atexit takes a plain function,
        // and reaches the source through the static pointer.
        std::atexit([] {
            const std::lock_guard lock(source->mutex_);
            // Set under the same lock as the resets, so a read that comes later is refused instead
            // of making a new engine.
            source->ended_ = true;
            for (auto& reader : source->readers_) {
                reader.reset();
            }
        });
    }

    // Guards the readers and the flag below; captures do not take it.
    std::mutex mutex_;
    // One per recognition mode, each with its engine and what it read last.
    std::array<std::unique_ptr<ScreenReader>, 3> readers_;
    bool ended_ = false;
};

}  // namespace

std::optional<std::string> screen_capture_route() {
    if (const auto route = wayland_route()) {
        return std::string(*route == WaylandRoute::ScreenCopy ? kWlrootsScreenCopyRoute
                                                              : kPortalScreenshotRoute);
    }
    // The X server counts only if nothing rules out a global grab and a trial connection opens.
    // recording_permitted rests on this answer too.
    if (!x11::global_grab_unavailable_reason() && x11::XDisplay::open().has_value()) {
        return std::string(kX11ScreenRoute);
    }
    return std::nullopt;
}

std::shared_ptr<ScreenSource> make_x11_screen_source() {
    return std::make_shared<X11ScreenSource>();
}

}  // namespace wim_dax::platform::native_bridge
