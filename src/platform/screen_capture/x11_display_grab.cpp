/*
 * Grabs a rectangle of the X11 root window and turns it into packed BGRA. `grab_display_area`
 * checks the rectangle, tries shared memory first and falls back to `XGetImage`; both ways end in
 * `copy_image`, whose result no longer depends on Xlib. `render_packed_bgra` takes such a raw
 * image without needing the display, refuses formats it does not handle, and either copies whole
 * rows or converts each pixel through the colour masks.
 */
#include "platform/screen_capture/x11_display_grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/x11/display.h"

namespace wim_dax::platform::screen_capture {
namespace {

struct ImageDeleter {
    // `XDestroyImage` frees the pixel data of an `XGetImage` image with it, but for a shared
    // memory image only the structure, so that segment is detached separately.
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// True when the image has the area's size and whole rows of its pixels.
bool matches(const XImage& image, const DisplayArea& area) {
    return image.data != nullptr && image.width == static_cast<int>(area.width) &&
           image.height == static_cast<int>(area.height) && image.bits_per_pixel > 0 &&
           std::uint64_t(image.bytes_per_line) * 8 >=
               std::uint64_t(image.width) * static_cast<unsigned>(image.bits_per_pixel);
}

// The pixels are copied out in full because the image, and with it any shared segment, is released
// soon after. Row padding is copied too, so `bytes_per_line` still describes the data.
RawScreenImage copy_image(const XImage& image, const Visual& visual) {
    RawScreenImage raw{.width = static_cast<std::uint32_t>(image.width),
                       .height = static_cast<std::uint32_t>(image.height),
                       .bytes_per_line = static_cast<std::uint32_t>(image.bytes_per_line),
                       .bits_per_pixel = image.bits_per_pixel,
                       .depth = image.depth,
                       .visual_class = visual.c_class,
                       .red_mask = image.red_mask,
                       .green_mask = image.green_mask,
                       .blue_mask = image.blue_mask,
                       .msb_first = image.byte_order == MSBFirst};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data);
    raw.data.assign(bytes, bytes + std::size_t{raw.bytes_per_line} * raw.height);
    return raw;
}

// A segment of shared memory the server writes the image into; none when either side lacks it.
std::optional<RawScreenImage> grab_shared(::Display* display, const DisplayArea& area) {
    // Every empty result from this function sends the caller on to `XGetImage`, so none of these
    // failures is reported as an error.
    if (XShmQueryExtension(display) == False) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    XShmSegmentInfo segment{};
    ImagePtr image(XShmCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, nullptr,
                                   &segment, area.width, area.height));
    if (!image) {
        return std::nullopt;
    }
    segment.shmid =
        shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return std::nullopt;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Removed now, freed once both sides have detached.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        return std::nullopt;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;
    // Set before the attach request, because the server's refusal arrives later as an X error, not
    // as the return value of `XShmAttach`.
    x11::ErrorTrap trap(display);
    std::optional<RawScreenImage> raw;
    if (XShmAttach(display, &segment) != 0) {
        const Bool read = XShmGetImage(display, RootWindow(display, screen), image.get(), area.x,
                                       area.y, AllPlanes);
        XShmDetach(display, &segment);
        // Waits until the server has handled the requests, so that their errors have reached the
        // trap before it is read and the server has let go of the segment.
        XSync(display, False);
        if (read != 0 && trap.error_codes().empty() && matches(*image, area)) {
            raw = copy_image(*image, *visual);
        }
    }
    // The pixels have been copied by now. The image goes first because its data pointer leads into
    // the segment that is detached next.
    image.reset();
    shmdt(segment.shmaddr);
    return raw;
}

// One colour of a pixel, scaled to 8 bits.
struct Channel {
    // `mask` must not be 0: the shift would be 32 and the division by 0. `render_packed_bgra`
    // checks this before it builds a channel.
    explicit Channel(unsigned long mask)
        : mask(static_cast<std::uint32_t>(mask)),
          shift(std::countr_zero(this->mask)),
          bits(std::popcount(this->mask)) {}
    std::uint8_t operator()(std::uint32_t pixel) const {
        // A five-bit mask 0xf800 has shift 11: its highest value 31 becomes 31 * 255 / 31 = 255,
        // and 16 becomes 131. With ten bits the lowest two are dropped, so 1023 becomes 255.
        const std::uint32_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8)
                                                   : (value * 255) / ((1u << bits) - 1));
    }
    // Must stay declared before `shift` and `bits`: members are initialised in order of
    // declaration, and both are computed from it.
    std::uint32_t mask;
    int shift;
    int bits;
};

}  // namespace

std::expected<RawScreenImage, std::string> grab_display_area(::Display* display,
                                                             const DisplayArea& area) {
    // Outside the root, the area came from a broken reply; the server would refuse it anyway.
    const int screen = DefaultScreen(display);
    if (!lies_within(area, static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                     static_cast<std::uint32_t>(DisplayHeight(display, screen)))) {
        return std::unexpected(std::string(kDisplayUnavailable));
    }
    if (auto shared = grab_shared(display, area)) {
        return std::move(*shared);
    }
    x11::ErrorTrap trap(display);
    const ImagePtr image(XGetImage(display, RootWindow(display, screen), area.x, area.y, area.width,
                                   area.height, AllPlanes, ZPixmap));
    // Brings in any outstanding errors before the trap is checked.
    XSync(display, False);
    if (!image || !trap.error_codes().empty() || !matches(*image, area)) {
        return std::unexpected(std::string(kDisplayUnavailable));
    }
    return copy_image(*image, *DefaultVisual(display, screen));
}

std::optional<ScreenBitmap> render_packed_bgra(const RawScreenImage& image) {
    const bool true_colour = image.visual_class == TrueColor &&
                             (image.depth == 24 || image.depth == 32) && image.bits_per_pixel == 32;
    // Sizes are compared in 64 bits because a 32-bit product can wrap: a width of 2^30 times 4
    // would become 0 and pass. The loops below rely on these checks and do none of their own.
    if (!true_colour || image.width < 1 || image.height < 1 || image.red_mask == 0 ||
        image.green_mask == 0 || image.blue_mask == 0 ||
        image.bytes_per_line < std::uint64_t{image.width} * 4 ||
        image.data.size() < std::uint64_t{image.bytes_per_line} * image.height) {
        return std::nullopt;
    }
    const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
    ScreenBitmap bitmap{
        .width = image.width, .height = image.height, .bytes_per_row = image.width * 4};
    bitmap.pixels.resize(std::size_t{bitmap.bytes_per_row} * image.height);
    // The usual server's pixels are BGRA in memory already: copied row by row, a screen takes
    // a small share of a capture's time on a busy machine.
    if (!image.msb_first && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
        image.blue_mask == 0xff) {
        for (std::uint32_t row = 0; row < image.height; ++row) {
            std::uint8_t* out = bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row;
            // Copies only the visible part of a row, so padding at the end of the server's rows is
            // left behind.
            std::memcpy(out, image.data.data() + std::size_t{row} * image.bytes_per_line,
                        bitmap.bytes_per_row);
            // The fourth byte carries no colour under these masks, so it is overwritten to make
            // every pixel opaque.
            for (std::uint32_t column = 0; column < image.width; ++column) {
                out[column * 4 + 3] = 0xff;
            }
        }
        return bitmap;
    }
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* in = image.data.data() + std::size_t{row} * image.bytes_per_line;
        std::uint8_t* out = bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row;
        for (std::uint32_t column = 0; column < image.width; ++column, in += 4, out += 4) {
            // Builds the value from single bytes, so the host's own byte order does not matter: 11
            // 22 33 44 (hex) becomes 0x11223344 with the highest byte first and 0x44332211
            // otherwise. The top byte is widened to unsigned first, as 0x80 or more shifted by 24
            // would not fit an int.
            const std::uint32_t pixel =
                image.msb_first
                    ? (std::uint32_t{in[0]} << 24) | (in[1] << 16) | (in[2] << 8) | in[3]
                    : (std::uint32_t{in[3]} << 24) | (in[2] << 16) | (in[1] << 8) | in[0];
            out[0] = blue(pixel);
            out[1] = green(pixel);
            out[2] = red(pixel);
            out[3] = 0xff;
        }
    }
    return bitmap;
}

}  // namespace wim_dax::platform::screen_capture
