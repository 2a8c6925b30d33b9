// Placement as pure cases over described displays.
#include <gtest/gtest.h>

#include "overlay/overlay_placement.h"

namespace wim_dax::overlay {
namespace {

using settings::OverlayPosition;
using settings::RecordingOverlayStyle;

// A primary 1920 x 1080 display with a 1440 x 900 one to its left.
const DisplayLayout kTwoDisplays{.displays = {{.x = 0, .y = 0, .width = 1920, .height = 1080},
                                              {.x = -1440, .y = 0, .width = 1440, .height = 900}},
                                 .main = 0};

// One row of the table below, holding the inputs of calculate_overlay_position and the point it
// must return. An empty pointer means that no pointer position is known, and an empty expected
// means that nothing may be placed.
struct PlacementCase {
    const char* name;
    DisplayLayout layout;
    std::optional<PointerPixels> pointer;
    OverlayPosition position;
    RecordingOverlayStyle style;
    std::optional<OverlayPoint> expected;

    // GoogleTest finds this friend by argument-dependent lookup and prints the case name in its
    // messages instead of the object's raw bytes.
    friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
};

class OverlayPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(OverlayPlacement, LandsWhereTheRulesPutIt) {
    const PlacementCase& c = GetParam();
    // The size comes from the same style as the placement, so a change in overlay_size also moves
    // the expected points.
    const auto placed =
        calculate_overlay_position(c.layout, c.pointer, c.position, c.style, overlay_size(c.style));
    EXPECT_EQ(placed, c.expected);
}

// Compact is 80 x 28, so on the left display x is -1440 + (1440 - 80) / 2 = -760 and y is 900 - 28
// - 15 = 857, which leaves 15 below it. Pointer (-200, 950) is within that display's width but
// under its height of 900, so the main display is used. With scale 2, pointer x 3000 becomes 1500
// and falls in the second display, which starts at 1280; undivided it would lie outside both.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayPlacement,
    ::testing::Values(
        PlacementCase{"CompactAtTheBottomOfTheLeftDisplay", kTwoDisplays, PointerPixels{-700, 300},
                      OverlayPosition::Bottom, RecordingOverlayStyle::Compact,
                      OverlayPoint{-760, 857}},
        PlacementCase{"TopIsFortySixBelowTheTopEdge", kTwoDisplays, PointerPixels{-700, 300},
                      OverlayPosition::Top, RecordingOverlayStyle::Compact, OverlayPoint{-760, 46}},
        PlacementCase{"NotchIsFlushWithTheTopWhateverThePosition", kTwoDisplays,
                      PointerPixels{-1, 899}, OverlayPosition::Bottom, RecordingOverlayStyle::Notch,
                      OverlayPoint{-815, 0}},
        PlacementCase{"DetailedIsCentredOnTheMainDisplay", kTwoDisplays, PointerPixels{0, 0},
                      OverlayPosition::Bottom, RecordingOverlayStyle::Detailed,
                      OverlayPoint{843, 1021}},
        PlacementCase{"PointerOutsideEveryDisplayUsesTheMainOne", kTwoDisplays,
                      PointerPixels{-200, 950}, OverlayPosition::Bottom,
                      RecordingOverlayStyle::Compact, OverlayPoint{920, 1037}},
        PlacementCase{"NoPointerUsesTheMainDisplay", kTwoDisplays, std::nullopt,
                      OverlayPosition::Top, RecordingOverlayStyle::Minimal, OverlayPoint{951, 46}},
        PlacementCase{"WithoutAPrimaryTheFirstDisplayIsMain",
                      {.displays = {{.x = 100, .y = 50, .width = 800, .height = 600}}},
                      std::nullopt,
                      OverlayPosition::Bottom,
                      RecordingOverlayStyle::Compact,
                      OverlayPoint{460, 607}},
        PlacementCase{"PointerPixelsAreDividedByTheScale",
                      {.displays = {{.x = 0, .y = 0, .width = 1280, .height = 800, .scale = 2},
                                    {.x = 1280, .y = 0, .width = 1280, .height = 800, .scale = 2}},
                       .main = 0},
                      PointerPixels{3000, 200},
                      OverlayPosition::Bottom,
                      RecordingOverlayStyle::Compact,
                      OverlayPoint{1880, 757}},
        PlacementCase{"NoDisplayPlacesNothing",
                      {},
                      PointerPixels{10, 10},
                      OverlayPosition::Bottom,
                      RecordingOverlayStyle::Compact,
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The placement cases above are worked from these sizes, so a size changed here changes their
// points as well.
TEST(OverlayPlacement, EachStyleHasItsSize) {
    EXPECT_EQ(overlay_size(RecordingOverlayStyle::Compact), (OverlaySize{80, 28}));
    EXPECT_EQ(overlay_size(RecordingOverlayStyle::Detailed), (OverlaySize{234, 44}));
    EXPECT_EQ(overlay_size(RecordingOverlayStyle::Minimal), (OverlaySize{18, 18}));
    EXPECT_EQ(overlay_size(RecordingOverlayStyle::Notch), (OverlaySize{190, 30}));
}

// A notice is as wide as its sentence on one line while that fits, and wraps over more lines at
// the widest, leaving each wrapped line room for a word that goes whole to the next.
TEST(OverlayPlacement, ANoticeIsSizedForItsWholeSentence) {
    // Up to 448 the text stays on one line: 150.2 rounds up to 151 and gains 32, giving 183, and
    // 448 gives exactly 480. From 449 the width stays at 480 and the height grows by 16 a line. A
    // wrapped line counts as 0.8 * 448 = 358.4, so two lines hold 716 and 3000 needs nine, as
    // eight hold only 2867.2.
    const struct {
        double text_width;
        OverlaySize size;
    } cases[] = {
        {0, {kNoticeMinWidth, 38}}, {40, {kNoticeMinWidth, 38}}, {150.2, {183, 38}},
        {448, {480, 38}},           {449, {480, 22 + 2 * 16}},   {716, {480, 22 + 2 * 16}},
        {960, {480, 22 + 3 * 16}},  {3000, {480, 22 + 9 * 16}},
    };
    for (const auto& c : cases) {
        const OverlaySize size = notice_overlay_size(c.text_width);
        EXPECT_EQ(size, c.size) << c.text_width;
        // Whatever is wrapped, the lines hold the sentence with a fifth to spare.
        const int inner = size.width - kNoticeFrameWidth - 4;
        // Turns the height back into a line count, so the check does not depend on the table. A
        // single line has no wrapping loss and is counted in full.
        const int lines = (size.height - kNoticeFrameHeight) / kNoticeLineHeight;
        EXPECT_GE(lines * inner * (lines > 1 ? 0.8 : 1.0), c.text_width) << c.text_width;
    }
}

}  // namespace
}  // namespace wim_dax::overlay
