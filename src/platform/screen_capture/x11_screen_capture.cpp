/*
 * Captures the X screen under the pointer as BGRA pixels and, for text, passes them to a
 * recognizer that is kept between calls. has_screen_recording_permission is what opens or reopens
 * the display, so it has to succeed before a capture can. The mutex busy_ guards the display and
 * the recognizer: the permission check waits for it, while both captures give up at once if it is
 * held.
 */
#include "platform/screen_capture/x11_screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

#include "platform/screen_capture/text_recognizer.h"
#include "platform/x11/display.h"

namespace wim_dax::platform::screen_capture {
namespace {

std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ImageDeleter {
    // XDestroyImage frees the pixel data together with the structure.
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The screen the pointer is on; the first screen when the pointer cannot be asked.
int pointer_screen(::Display* display) {
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        // XQueryPointer returns False for a root window whose screen does not hold the pointer, so
        // the first success names the right screen.
        if (XQueryPointer(display, RootWindow(display, screen), &root, &child, &x, &y, &wx, &wy,
                          &mask)) {
            return screen;
        }
    }
    return DefaultScreen(display);
}

std::expected<ScreenBitmap, std::string> read_screen(::Display* display) {
    const int screen = pointer_screen(display);
    const Window root = RootWindow(display, screen);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
    x11::ErrorTrap trap(display);
    std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap));
    // Waits until the server has handled everything sent so far, so that an error from the read is
    // known before the trap is examined.
    XSync(display, False);
    if (!image || !trap.error_codes().empty() || image->bits_per_pixel != 32) {
        return std::unexpected(std::string(kDisplayUnavailable));
    }
    // Rows are packed without padding: a width of 1920 gives 7680 bytes per row. The display id
    // here is the X screen number, which starts at 0.
    ScreenBitmap bitmap{.width = width,
                        .height = height,
                        .bytes_per_row = width * 4,
                        .display_id = static_cast<std::uint32_t>(screen),
                        .captured_at_ms = wall_clock_ms()};
    bitmap.pixels.resize(std::size_t{bitmap.bytes_per_row} * height);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long pixel =
                XGetPixel(image.get(), static_cast<int>(column), static_cast<int>(row));
            std::uint8_t* out =
                bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row + column * 4;
            // The lowest byte goes first: pixel 0x112233 is written as 33 22 11 ff. The top byte
            // of the pixel is ignored and alpha is always opaque.
            out[0] = static_cast<std::uint8_t>(pixel & 0xff);
            out[1] = static_cast<std::uint8_t>((pixel >> 8) & 0xff);
            out[2] = static_cast<std::uint8_t>((pixel >> 16) & 0xff);
            out[3] = 0xff;
        }
    }
    return bitmap;
}

}  // namespace

struct X11ScreenCapture::State {
    std::optional<x11::XDisplay> display;
    std::unique_ptr<TextRecognizer> recognizer;
};

X11ScreenCapture::X11ScreenCapture() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
X11ScreenCapture::~X11ScreenCapture() = default;

bool X11ScreenCapture::has_screen_recording_permission() {
    const std::lock_guard guard(busy_);
    if (!state_->display || state_->display->connection_lost()) {
        auto opened = x11::XDisplay::open();
        // A failed open leaves the display empty, so the next call tries again.
        state_->display = opened ? std::optional(std::move(*opened)) : std::nullopt;
    }
    return state_->display.has_value();
}

// The caller must already hold busy_; taking it here would lock a non-recursive mutex twice.
std::expected<ScreenBitmap, std::string> X11ScreenCapture::grab() {
    if (!state_->display || state_->display->connection_lost()) {
        return std::unexpected(std::string(kDisplayUnavailable));
    }
    return read_screen(state_->display->get());
}

std::expected<ScreenBitmap, std::string> X11ScreenCapture::capture_bitmap(
    std::int32_t /*timeout_ms*/) {
    const std::unique_lock guard(busy_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::unexpected(std::string(kCaptureInProgress));
    }
    return grab();
}

std::expected<std::optional<std::string>, std::string> X11ScreenCapture::capture_text(
    std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) {
    // Held until the text is ready, so a second capture is refused during recognition too.
    const std::unique_lock guard(busy_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::unexpected(std::string(kCaptureInProgress));
    }
    auto bitmap = grab();
    if (!bitmap) {
        return std::unexpected(bitmap.error());
    }
    // Created at the first capture that gets its pixels, then reused. A failed creation stores
    // nothing, so a later call tries again.
    if (!state_->recognizer) {
        auto recognizer = TextRecognizer::create();
        if (!recognizer) {
            return std::unexpected(recognizer.error());
        }
        state_->recognizer = std::move(*recognizer);
    }
    // The limit covers recognition only and is at least 100 ms: 0 or a negative timeout becomes
    // 100, while 5000 stays 5000.
    const std::chrono::milliseconds limit(std::max(timeout_ms, 100));
    auto lines = state_->recognizer->recognize(*bitmap, quality == "accurate", limit);
    if (!lines) {
        return std::unexpected(lines.error());
    }
    return recognized_payload_json(std::move(*lines), max_words, bitmap->display_id,
                                   bitmap->captured_at_ms);
}

}  // namespace wim_dax::platform::screen_capture
