// The grab of the root's areas on a real X server, also once the server has stopped.

#include <gtest/gtest.h>

#include "platform/screen_capture/x11_display_grab.h"
#include "platform/x11/display.h"
#include "support/x11_session.h"

namespace wim_dax::platform::screen_capture {
namespace {

struct AreaCase {
    const char* name;
    DisplayArea area;
    bool grabbed;
};

void PrintTo(const AreaCase& c, std::ostream* out) {
    *out << c.name;
}

class DisplayGrab : public test::XvfbTest, public ::testing::WithParamInterface<AreaCase> {};

// The root is 640x480: an area outside it, as a reply cut short leaves one, is refused before
// anything is sized from it.
TEST_P(DisplayGrab, ReadsAreasWithinTheRootAndRefusesOthers) {
    auto display = x11::XDisplay::open();
    ASSERT_TRUE(display) << display.error();
    const auto raw = grab_display_area(display->get(), GetParam().area);
    ASSERT_EQ(raw.has_value(), GetParam().grabbed) << (raw ? "grabbed" : raw.error());
    if (raw) {
        EXPECT_EQ(raw->width, GetParam().area.width);
        EXPECT_EQ(raw->height, GetParam().area.height);
        EXPECT_TRUE(render_packed_bgra(*raw).has_value());
    } else {
        EXPECT_EQ(raw.error(), kDisplayUnavailable);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, DisplayGrab,
    ::testing::Values(
        AreaCase{"TheRoot", {.width = 640, .height = 480}, true},
        AreaCase{"ACorner", {.x = 600, .y = 400, .width = 40, .height = 80}, true},
        AreaCase{"EmptyArea", {.width = 0, .height = 480}, false},
        AreaCase{"PastTheRightEdge", {.x = 1, .width = 640, .height = 480}, false},
        AreaCase{"LeftOfTheRoot", {.x = -8, .width = 100, .height = 100}, false},
        AreaCase{"FromGarbage", {.x = 0, .y = 0, .width = 0x7fffffff, .height = 0x7fffffff}, false},
        AreaCase{
            "WrappingPastTheEnd", {.x = 0x7fffffff, .width = 0x80000001u, .height = 1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class DeadDisplay : public test::XvfbTest {};

// The server stops while the program still holds its connection, as at the end of a session:
// the displays and the grab answer as for no display, without an exception.
TEST_F(DeadDisplay, ListsTheRootAndRefusesTheGrab) {
    auto display = x11::XDisplay::open();
    ASSERT_TRUE(display) << display.error();
    const auto before = list_displays(display->get());
    ASSERT_FALSE(before.empty());
    server_->kill();
    XSync(display->get(), False);
    ASSERT_TRUE(display->connection_lost());
    const auto after = list_displays(display->get());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(lies_within(after.front(), 640, 480));
    const auto raw = grab_display_area(display->get(), before.front());
    ASSERT_FALSE(raw.has_value());
    EXPECT_EQ(raw.error(), kDisplayUnavailable);
}

RawScreenImage bgra(std::uint32_t width, std::uint32_t height) {
    return {.data = std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x40),
            .width = width,
            .height = height,
            .bytes_per_line = width * 4,
            .bits_per_pixel = 32,
            .depth = 24,
            .visual_class = TrueColor,
            .red_mask = 0xff0000,
            .green_mask = 0xff00,
            .blue_mask = 0xff};
}

// An image whose fields do not match its bytes is none, never a read past them.
TEST(PackedPixels, ComeOnlyFromImagesWhoseBytesHoldTheirRows) {
    const struct {
        const char* name;
        void (*spoil)(RawScreenImage&);
        bool rendered;
    } cases[] = {
        {"whole", [](RawScreenImage&) {}, true},
        {"a row short", [](RawScreenImage& i) { i.data.resize(i.data.size() - 1); }, false},
        {"rows narrower than the pixels", [](RawScreenImage& i) { i.bytes_per_line = 8; }, false},
        {"taller than the bytes", [](RawScreenImage& i) { i.height = 0x7fffffff; }, false},
        {"wider than the bytes",
         [](RawScreenImage& i) {
             i.width = 0x40000000;
             i.bytes_per_line = 0;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawScreenImage image = bgra(4, 3);
        c.spoil(image);
        const auto bitmap = render_packed_bgra(image);
        ASSERT_EQ(bitmap.has_value(), c.rendered);
        if (bitmap) {
            EXPECT_EQ(bitmap->pixels.size(), 4u * 3 * 4);
            EXPECT_EQ(bitmap->pixels[3], 0xff);
        }
    }
}

}  // namespace
}  // namespace wim_dax::platform::screen_capture
