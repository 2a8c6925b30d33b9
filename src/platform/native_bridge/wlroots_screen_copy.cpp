/*
 * Reads the screen by running grim and converting the PPM picture on its standard output to packed
 * BGRA. The route counts as available only in a Wayland session of the wlroots family with grim on
 * PATH, and the same facts choose the text shown when the screen cannot be read. The conversion
 * checks the header and the length before it allocates or copies a pixel.
 */
#include "platform/native_bridge/wlroots_screen_copy.h"

#include <charconv>
#include <cstdint>

#include "platform/process/program_path.h"
#include "platform/process/program_run.h"
#include "platform/session/session.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr std::string_view kUnreadable = "The compositor's screen copy could not be read.";

// The next number of the header after white space and comments.
std::optional<std::uint32_t> header_number(std::string_view ppm, std::size_t& at) {
    while (at < ppm.size()) {
        if (ppm[at] == '#') {
            // Moves to the end of the comment line; the increment below then steps past the
            // newline. A comment that never ends leaves no number to read.
            at = ppm.find('\n', at);
            if (at == std::string_view::npos)
                return std::nullopt;
        } else if (ppm[at] != ' ' && ppm[at] != '\n' && ppm[at] != '\r' && ppm[at] != '\t') {
            break;
        }
        ++at;
    }
    std::uint32_t value = 0;
    // Takes digits only, so a sign, a letter, the end of the data or a value beyond 32 bits gives
    // none. `at` is left on the first character after the number.
    const auto [end, error] = std::from_chars(ppm.data() + at, ppm.data() + ppm.size(), value);
    if (error != std::errc{})
        return std::nullopt;
    at = static_cast<std::size_t>(end - ppm.data());
    return value;
}

}  // namespace

bool wlroots_screen_copy_available() {
    const session::Session& current = session::current_session();
    return current.kind == session::SessionKind::Wayland &&
           current.family == session::CompositorFamily::Wlroots &&
           process::find_on_path("grim").has_value();
}

// The session and grim's presence are parameters, so the choice depends on nothing else; the
// overload below fills them in from the running system.
std::string screen_unavailable_reason(const session::Session& session, bool grim_installed) {
    const bool wlroots = session.kind == session::SessionKind::Wayland &&
                         session.family == session::CompositorFamily::Wlroots;
    return std::string(wlroots && !grim_installed ? screen_capture::kGrimMissing
                                                  : screen_capture::kNoScreenCapture);
}

std::string screen_unavailable_reason() {
    return screen_unavailable_reason(session::current_session(),
                                     process::find_on_path("grim").has_value());
}

std::expected<screen_capture::ScreenBitmap, std::string> bitmap_from_ppm(std::string_view ppm) {
    if (!ppm.starts_with("P6"))
        return std::unexpected(std::string(kUnreadable));
    std::size_t at = 2;
    const auto width = header_number(ppm, at);
    const auto height = header_number(ppm, at);
    const auto maximum = header_number(ppm, at);
    // A missing maximum is also unequal to 255 and is refused here. The check of `at` keeps the
    // step below within the data, so the subtraction after it cannot wrap round.
    if (!width || !height || maximum != 255u || *width == 0 || *height == 0 || at >= ppm.size())
        return std::unexpected(std::string(kUnreadable));
    ++at;  // the one white space character before the pixels
    // Widened before multiplying: in 32 bits, 65536 by 65536 would come out as 0.
    const std::uint64_t pixels = std::uint64_t(*width) * *height;
    // Three bytes a pixel are needed, so a 2 by 1 picture takes 6; bytes beyond that are ignored.
    if (ppm.size() - at < pixels * 3)
        return std::unexpected(std::string(kUnreadable));
    screen_capture::ScreenBitmap bitmap{
        .width = *width, .height = *height, .bytes_per_row = *width * 4, .display_id = 1};
    bitmap.pixels.resize(pixels * 4);
    for (std::uint64_t i = 0; i < pixels; ++i) {
        // Pixel 2 is read from bytes 6 to 8 and written to bytes 8 to 11, with red and blue
        // swapped and alpha opaque.
        const auto* rgb = reinterpret_cast<const std::uint8_t*>(ppm.data() + at + i * 3);
        std::uint8_t* bgra = bitmap.pixels.data() + i * 4;
        bgra[0] = rgb[2];
        bgra[1] = rgb[1];
        bgra[2] = rgb[0];
        bgra[3] = 255;
    }
    return bitmap;
}

std::expected<screen_capture::ScreenBitmap, std::string> copy_wlroots_screen() {
    auto run = process::run_to_end({"grim", "-t", "ppm", "-"});
    if (!run) {
        return std::unexpected("The compositor's screen copy could not start: " + run.error());
    }
    // grim ran but reported failure, so its error output becomes the reason and its standard
    // output is not parsed.
    if (run->exit_code != 0) {
        return std::unexpected("The compositor refused a screen copy: " + run->standard_error);
    }
    return bitmap_from_ppm(run->standard_output);
}

}  // namespace wim_dax::platform::native_bridge
