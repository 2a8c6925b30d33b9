#include "platform/native_bridge/wlroots_screen_copy.h"

#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace std::string_literals;

// grim's picture as the capture reads it: red, green and blue pixels come out as BGRA, a
// comment in the header is passed over, and anything short or of another format is refused.
TEST(WlrootsScreenCopy, APpmPictureBecomesBgraOrIsRefused) {
    const auto read =
        bitmap_from_ppm("P6\n# grim\n3 1\n255\n\xff\x00\x00\x00\xff\x00\x00\x00\xff"s);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 3u);
    EXPECT_EQ(read->height, 1u);
    EXPECT_EQ(read->bytes_per_row, 12u);
    EXPECT_EQ(read->pixels,
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
    for (const std::string& refused :
         {"P5\n1 1\n255\n\x00"s, "P6\n2 2\n255\n\x00\x00\x00"s, "P6\n1 1\n65535\n\x00\x00\x00"s,
          "P6\n0 1\n255\n"s, "P6\n1"s, ""s}) {
        const auto result = bitmap_from_ppm(refused);
        ASSERT_FALSE(result) << refused.size();
        EXPECT_EQ(result.error(), "The compositor's screen copy could not be read.");
    }
}

// Only a wlroots desktop without grim can be mended by installing something: it is told so.
TEST(WlrootsScreenCopy, TheReasonNamesGrimOnlyWhereGrimWouldMendIt) {
    using session::CompositorFamily;
    using session::SessionKind;
    const struct {
        SessionKind kind;
        CompositorFamily family;
        bool grim;
        std::string_view reason;
    } cases[] = {
        {SessionKind::Wayland, CompositorFamily::Wlroots, false, screen_capture::kGrimMissing},
        {SessionKind::Wayland, CompositorFamily::Wlroots, true, screen_capture::kNoScreenCapture},
        {SessionKind::Wayland, CompositorFamily::Unknown, false, screen_capture::kNoScreenCapture},
        {SessionKind::None, CompositorFamily::Unknown, false, screen_capture::kNoScreenCapture},
    };
    for (const auto& c : cases) {
        const session::Session session{.kind = c.kind, .family = c.family};
        EXPECT_EQ(screen_unavailable_reason(session, c.grim), c.reason)
            << static_cast<int>(c.kind) << " " << static_cast<int>(c.family) << " " << c.grim;
        EXPECT_TRUE(screen_capture::lasting_capture_failure(c.reason));
    }
    EXPECT_FALSE(screen_capture::lasting_capture_failure(screen_capture::kDisplayUnavailable));
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
