#include "platform/screen_capture/picture_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_home.h"

namespace wim_dax::platform::screen_capture {
namespace {

using namespace std::string_literals;

// A picture a desktop saved comes out as the capture's BGRA, row by row; a file that is no
// picture is refused in a sentence that names it.
TEST(PictureFile, APictureBecomesBgraAndAnythingElseIsRefused) {
    test::TempHome home;
    const auto picture = home.root() / "screen.ppm";
    std::ofstream(picture, std::ios::binary) << "P6\n2 2\n255\n"s
                                             << "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"s;
    const auto read = read_picture_file(picture);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 2u);
    EXPECT_EQ(read->height, 2u);
    EXPECT_EQ(read->bytes_per_row, 8u);
    EXPECT_EQ(read->pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255,  //
                                                       255, 0, 0, 255, 255, 255, 255, 255}));

    const auto text = home.root() / "notes.txt";
    std::ofstream(text) << "not a picture";
    for (const auto& refused : {text, home.root() / "missing.png"}) {
        const auto result = read_picture_file(refused);
        ASSERT_FALSE(result) << refused;
        EXPECT_EQ(result.error(), "The picture " + refused.string() + " could not be read.");
    }
}

}  // namespace
}  // namespace wim_dax::platform::screen_capture
