// The screen-context bridge over a scripted screen: snippet order and budget, the payload
// text, the guard and the waits; and the real functions with no display.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/native_bridge/ocr_snippets.h"
#include "platform/native_bridge/screen_context.h"
#include "platform/native_bridge/screen_context_capture.h"
#include "platform/screen_capture/bitmap_scaling.h"
#include "platform/screen_capture/screen_reader.h"
#include "platform/screen_capture/x11_display_grab.h"
#include "scripted_screen.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace std::chrono_literals;
using screen_capture::DisplayArea;
using screen_capture::RecognizedLine;
using screen_capture::ScreenBitmap;
using Clock = std::chrono::steady_clock;

// Makes a unique_ptr release a record through the bridge's own free function. The function is a
// template argument, so the deleter holds no state and the pointers below need no constructor
// argument for it.
template <typename Record, void (*Free)(Record*)>
struct Freed {
    void operator()(Record* record) const { Free(record); }
};
using TextRecord =
    std::unique_ptr<ScreenContextCaptureResponse,
                    Freed<ScreenContextCaptureResponse, free_screen_context_capture_response>>;
using BitmapRecord =
    std::unique_ptr<ScreenContextBitmapResponse,
                    Freed<ScreenContextBitmapResponse, free_screen_context_bitmap_response>>;

// Turns a null error into an empty text, since building a std::string from null is undefined. It
// returns a copy, so it can be called on a temporary record that is freed at the end of the
// expression.
std::string error_of(const TextRecord& record) {
    return record->error != nullptr ? record->error : "";
}
std::string error_of(const BitmapRecord& record) {
    return record->error != nullptr ? record->error : "";
}

// Gives a line that differs from its neighbours only in what a test cares about. A larger y is
// higher on the screen: the ordering cases below put y 0.8 before 0.2.
RecognizedLine line(std::string text, float confidence = 0.9f, double y = 0.5) {
    return {.text = std::move(text),
            .confidence = confidence,
            .x = 0.1,
            .y = y,
            .width = 0.2,
            .height = 0.05};
}

std::vector<std::string> texts(const std::vector<OcrSnippet>& snippets) {
    std::vector<std::string> out;
    for (const auto& snippet : snippets) {
        out.push_back(snippet.text);
    }
    return out;
}

TEST(ScreenContextBridge, SnippetRulesOverGivenLines) {
    struct Case {
        const char* name;
        std::vector<RecognizedLine> lines;
        std::int32_t budget;
        std::vector<std::string> expected;
    };
    // The budget counts words, and 0 or less means no limit. With a budget of 3, "one two" leaves
    // one word, so the next line is cut to "three" and "seven" gets no turn. Confidences 0.9 and
    // 0.9005 count as equal and height decides, while 0.9 and 0.902 are far enough apart to decide
    // by themselves. Most cases give falling confidences so that the order is settled before the
    // budget applies.
    const std::vector<Case> cases = {
        {"budget 0 keeps all",
         {line("one two"), line("three four five six", 0.8f)},
         0,
         {"one two", "three four five six"}},
        {"negative budget keeps all",
         {line("one two"), line("three four five six", 0.8f)},
         -5,
         {"one two", "three four five six"}},
        {"budget cuts the second line and stops",
         {line("one two"), line("three  four five six", 0.8f), line("seven", 0.7f)},
         3,
         {"one two", "three"}},
        {"budget used up exactly drops the rest",
         {line("one two"), line("three four", 0.8f), line("five", 0.7f)},
         4,
         {"one two", "three four"}},
        {"a kept line keeps its own spacing", {line("one  two")}, 5, {"one  two"}},
        {"blank lines give nothing", {line("   "), line(" \n\t\u2028 ")}, 0, {}},
        {"lines are trimmed", {line("\u00a0 padded\u2029 ")}, 0, {"padded"}},
        {"close confidences go by height",
         {line("middle", 0.9f, 0.2), line("bottom", 0.9005f, 0.1), line("top", 0.9f, 0.8)},
         0,
         {"top", "middle", "bottom"}},
        {"distinct confidences go by confidence",
         {line("sure", 0.9f, 0.8), line("surer", 0.902f, 0.1)},
         0,
         {"surer", "sure"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(snippets_from_lines(c.lines, c.budget)), c.expected) << c.name;
    }
}

TEST(ScreenContextBridge, IntransitiveConfidenceChainKeepsAStableOrder) {
    // a before b and b before c by height, c before a by confidence: a cycle.
    std::vector<OcrSnippet> chain = {line("a", 0.9000f, 0.9), line("b", 0.9008f, 0.5),
                                     line("c", 0.9016f, 0.1)};
    // Checks the premise first: neighbours differ by 0.0008, which counts as equal and leaves it
    // to height, but the ends differ by 0.0016, where confidence decides. If the tolerance
    // changed, the cycle would be gone and the sort below would prove nothing.
    ASSERT_TRUE(snippet_before(chain[0], chain[1]));
    ASSERT_TRUE(snippet_before(chain[1], chain[2]));
    ASSERT_TRUE(snippet_before(chain[2], chain[0]));
    // A comparison with a cycle is no strict weak ordering, and handing it to std::sort would be
    // undefined behaviour. The sort has to end and give one settled order even so.
    sort_snippets(chain);
    EXPECT_EQ(texts(chain), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ScreenContextBridge, QualitySelectsTheRecognitionMode) {
    using screen_capture::RecognitionMode;
    // Letter case is ignored but the rest must match exactly: "fast " with its trailing space
    // falls back to Corrected, as do an unknown and an empty name.
    const std::vector<std::pair<const char*, RecognitionMode>> cases = {
        {"fast", RecognitionMode::Fast},         {"FAST", RecognitionMode::Fast},
        {"Fast", RecognitionMode::Fast},         {"accurate", RecognitionMode::Accurate},
        {"ACCURATE", RecognitionMode::Accurate}, {"balanced", RecognitionMode::Corrected},
        {"x", RecognitionMode::Corrected},       {"", RecognitionMode::Corrected},
        {"fast ", RecognitionMode::Corrected},
    };
    for (const auto& [quality, mode] : cases) {
        EXPECT_EQ(screen_capture::recognition_mode(quality), mode) << quality;
    }
}

TEST(ScreenContextBridge, PayloadIsCompactJsonWithEscapedSlashes) {
    const std::string json =
        screen_context_payload_json(2, 1700000000123, {line("a/b \"c\"", 0.5f, 0.25)});
    // Compared as text and not as parsed JSON, because the order of the keys, the missing spaces
    // and the escaped slash are all part of what is promised.
    EXPECT_EQ(json,
              R"({"display_id":2,"captured_at_ms":1700000000123,"snippets":[{"text":"a\/b \"c\"",)"
              R"("confidence":0.5,"x":0.1,"y":0.25,"width":0.2,"height":0.05}]})");
    // The byte 0xff cannot occur in UTF-8, so the text cannot be written as JSON. The whole
    // payload becomes the fixed empty one; the display and the time are not kept.
    EXPECT_EQ(screen_context_payload_json(1, 5, {line("bad \xff byte")}),
              kEmptyScreenContextPayload);
    // A screen without text still names its display and time, unlike the fallback above.
    EXPECT_EQ(screen_context_payload_json(3, 5, {}),
              R"({"display_id":3,"captured_at_ms":5,"snippets":[]})");
}

TEST(ScreenContextBridge, RendersTrueColourOnlyAndScalesByArea) {
    // Two pixels of four bytes, lowest byte first, so the masks find blue 0x3c (60), green 0x1e
    // (30) and red 0xc8 (200) in the first; the second is black. The fourth byte is 0 in the input
    // and must come out as an opaque 255.
    screen_capture::RawScreenImage raw{.data = {0x3c, 0x1e, 0xc8, 0x00, 0x00, 0x00, 0x00, 0x00},
                                       .width = 2,
                                       .height = 1,
                                       .bytes_per_line = 8,
                                       .bits_per_pixel = 32,
                                       .depth = 24,
                                       .visual_class = TrueColor,
                                       .red_mask = 0xff0000,
                                       .green_mask = 0xff00,
                                       .blue_mask = 0xff};
    const auto bitmap = screen_capture::render_packed_bgra(raw);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{60, 30, 200, 255, 0, 0, 0, 255}));
    EXPECT_EQ(bitmap->bytes_per_row, 8u);
    // Both pixels fall into one, so each channel is their mean: 60 and 0 give 30, 30 and 0 give
    // 15, 200 and 0 give 100, and the alpha stays 255.
    const ScreenBitmap half = screen_capture::scale_down_by_area(*bitmap, 1, 1);
    EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{30, 15, 100, 255}));

    using Breakage = void (*)(screen_capture::RawScreenImage&);
    // Each entry spoils one field of a fresh copy of an image that was just rendered, so a refusal
    // can only come from that field.
    const std::vector<Breakage> breakages = {
        [](screen_capture::RawScreenImage& r) { r.visual_class = PseudoColor; },
        [](screen_capture::RawScreenImage& r) { r.depth = 16; },
        [](screen_capture::RawScreenImage& r) { r.bits_per_pixel = 24; }};
    for (const Breakage broken : breakages) {
        auto other = raw;
        broken(other);
        EXPECT_FALSE(screen_capture::render_packed_bgra(other));
    }

    ScreenBitmap wide{.pixels = std::vector<std::uint8_t>(4400u * 10 * 4, 90),
                      .width = 4400,
                      .height = 10,
                      .bytes_per_row = 4400 * 4};
    // The longer side goes from 4400 to 2200, a factor of one half, so the height goes from 10 to
    // 5. Every byte was 90, and a mean of equal values must still be 90.
    const ScreenBitmap capped = screen_capture::cap_longer_side(wide, 2200);
    EXPECT_EQ(capped.width, 2200u);
    EXPECT_EQ(capped.height, 5u);
    EXPECT_EQ(capped.pixels.size(), 2200u * 5 * 4);
    EXPECT_EQ(capped.pixels[123], 90);
    // A picture already within the limit keeps its size; the cap does not enlarge.
    EXPECT_EQ(screen_capture::cap_longer_side(*bitmap, 2200).width, 2u);
}

TEST(ScreenContextBridge, ActiveDisplayIsTheOneUnderThePointer) {
    const DisplayArea left{.display_id = 1, .name = 10, .x = 0, .width = 640, .height = 800};
    const DisplayArea right{.display_id = 2, .name = 11, .x = 640, .width = 640, .height = 800};
    DisplayArea primary_right = right;
    primary_right.primary = true;
    // The left display covers x 0 to 639 and the right one 640 to 1279, so 700 is on the right and
    // 639, 799 is the left one's last pixel.
    EXPECT_EQ(screen_capture::choose_display({left, right}, 700, 10)->display_id, 2u);
    EXPECT_EQ(screen_capture::choose_display({left, right}, 639, 799)->display_id, 1u);
    // At x 2000 the pointer is on neither display: the primary one is taken, or the first in the
    // list when none is primary.
    EXPECT_EQ(screen_capture::choose_display({left, primary_right}, 2000, 10)->display_id, 2u);
    EXPECT_EQ(screen_capture::choose_display({left, right}, 2000, 10)->display_id, 1u);
    EXPECT_FALSE(screen_capture::choose_display({}, 0, 0));
    // A display that is no longer in the list is not replaced by another one.
    EXPECT_EQ(screen_capture::find_display({right}, left), std::nullopt);
}

// The first area read is the text line under the pointer, found by the rows of one colour
// around it, so that a line of any size is read whole and alone.
TEST(ScreenContextBridge, TheFirstAreaIsTheLineUnderThePointer) {
    // White, with dark rows 100 to 119 (a line), 123 to 140 (the next, three rows below) and
    // 200 to 400 (a picture).
    ScreenBitmap page{.width = 1600, .height = 1000, .bytes_per_row = 1600 * 4};
    page.pixels.assign(std::size_t{page.bytes_per_row} * page.height, 0xff);
    // Dots at every seventh column, from 0 to 1596, stand for words that run across the screen.
    // Clearing one byte of a pixel is enough, as a row only has to stop being of one colour.
    for (std::uint32_t row : {100u, 110u, 119u, 123u, 140u}) {
        for (std::uint32_t column = 0; column < page.width; column += 7) {
            page.pixels[std::size_t{row} * page.bytes_per_row + column * 4] = 0;
        }
    }
    // One dot at column 640 in the rows between keeps each line from falling apart into single
    // rows. Rows 120 to 122 stay white as the gap that separates the two lines.
    for (std::uint32_t row = 101; row < 140; ++row) {
        if (row != 120 && row != 121 && row != 122) {
            page.pixels[std::size_t{row} * page.bytes_per_row + 640 * 4] = 0;
        }
    }
    for (std::uint32_t row = 200; row <= 400; ++row) {
        page.pixels[std::size_t{row} * page.bytes_per_row + 700 * 4] = 0;
    }
    using screen_capture::PixelRect;
    // Each area is x, y, width, height. For row 110 the line's rows 100 to 119 plus three on
    // either side run from 97 to 122, which makes 26, and the last dot at column 1596 makes the
    // width 1597. For row 300, 48 rows either way and the row itself make 97. For row 995 a
    // centred area of 40 would start at 975 and pass the bottom, so it moves up to 960, and its
    // left edge is held at 0.
    const std::vector<std::pair<screen_capture::PixelPoint, PixelRect>> cases = {
        // Three white rows above and below; its words (every 7 columns) go across the screen.
        {{640, 110}, {0, 97, 1597, 26}},
        {{640, 130}, {0, 120, 1597, 24}},  // the three between, then three below
        // No white row near: 48 rows either way; nothing beside it within twice its height.
        {{640, 300}, {320, 252, 640, 97}},
        {{640, 500}, {320, 480, 640, 40}},  // a white row: the rows around the pointer
        {{10, 995}, {0, 960, 640, 40}},     // kept inside the screen
    };
    for (const auto& [pointer, area] : cases) {
        EXPECT_EQ(screen_capture::pointer_line(page, pointer), area)
            << pointer.x << "," << pointer.y;
    }
}

class ScreenContextBridgeCapture : public ::testing::Test {
protected:
    // The test keeps its own pointer to the screen so that it can change the answers between
    // captures. It has to be declared before capturer_, which is initialised from it.
    std::shared_ptr<test::ScriptedScreen> screen_ = std::make_shared<test::ScriptedScreen>();
    ScreenContextCapturer capturer_{screen_};

    // Tasks that outlive their callers give the guard back soon after the gate opens.
    TextRecord text_when_free() {
        // Only the "in progress" answer is tried again; any other, a failure included, is returned
        // at once. After 10 s the refusal itself is returned, so a guard that is never given back
        // fails the test instead of hanging it.
        const auto until = Clock::now() + 10s;
        for (;;) {
            TextRecord record(capturer_.capture_text("accurate", 0, 2000));
            if (error_of(record) != screen_capture::kCaptureInProgress || Clock::now() > until) {
                return record;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
};

TEST_F(ScreenContextBridgeCapture, TextCaptureAnswersThePayload) {
    screen_->lines = {line("Hello there", 0.95f, 0.9)};
    // Read from the system clock before the capture, in milliseconds since the epoch like the
    // payload's time, which therefore cannot be smaller.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const TextRecord record(capturer_.capture_text("accurate", 0, 3000));
    ASSERT_EQ(record->status, 1) << error_of(record);
    EXPECT_EQ(record->error, nullptr);
    const auto payload = nlohmann::json::parse(record->json);
    EXPECT_EQ(payload["display_id"], 1);
    EXPECT_GE(payload["captured_at_ms"].get<std::int64_t>(), before);
    EXPECT_EQ(payload["snippets"][0]["text"], "Hello there");
}

// The reading stops early enough to be handed over within the caller's wait; what it read by
// then is the capture, and nothing read is a time-out, not an empty screen.
TEST_F(ScreenContextBridgeCapture, AReadingCutShortKeepsWhatItReadOrTimesOut) {
    screen_->complete = false;
    screen_->lines = {line("Near the pointer")};
    const auto started = Clock::now();
    const TextRecord partial(capturer_.capture_text("balanced", 0, 800));
    ASSERT_EQ(partial->status, 1) << error_of(partial);
    EXPECT_EQ(nlohmann::json::parse(partial->json)["snippets"][0]["text"], "Near the pointer");
    // For a wait of 800 ms the reader's deadline has to leave at least 50 ms for handing the
    // result over, yet not come before 600 ms, which would waste time the caller has granted.
    EXPECT_LE(screen_->read_by, started + 750ms);
    EXPECT_GE(screen_->read_by, started + 600ms);
    screen_->lines.clear();
    // Called straight after the first capture, without a retry: one that answered in time has to
    // have given the guard back already.
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("balanced", 0, 800))),
              "Timed out while capturing screen context.");
}

TEST_F(ScreenContextBridgeCapture, OnlyOneCaptureRunsAtATime) {
    // With the gate closed the first capture stays inside the screen, holding the guard for as
    // long as the test needs.
    screen_->close_gate();
    auto first = std::async(std::launch::async,
                            [&] { return TextRecord(capturer_.capture_text("fast", 0, 10000)); });
    // Without this wait the calls below could get in before the other thread and take the guard
    // themselves.
    screen_->wait_started(1);
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("fast", 0, 100))),
              screen_capture::kCaptureInProgress);
    // Text and bitmap captures share one guard, so a text capture keeps a bitmap capture out too.
    EXPECT_EQ(error_of(BitmapRecord(capturer_.capture_bitmap(100))),
              screen_capture::kCaptureInProgress);
    screen_->open_gate();
    EXPECT_EQ(first.get()->status, 1);
    EXPECT_EQ(text_when_free()->status, 1);
}

TEST_F(ScreenContextBridgeCapture, ALateTaskKeepsTheGuardUntilItEnds) {
    screen_->close_gate();
    // The caller gives up after 100 ms but its task is still at the gate. The guard belongs to the
    // task and not to the call; otherwise a second task could start beside the first.
    const TextRecord timed_out(capturer_.capture_text("fast", 0, 100));
    EXPECT_EQ(error_of(timed_out), "Timed out while capturing screen context.");
    EXPECT_EQ(error_of(BitmapRecord(capturer_.capture_bitmap(100))),
              screen_capture::kCaptureInProgress);
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("fast", 0, 100))),
              screen_capture::kCaptureInProgress);
    screen_->open_gate();
    screen_->wait_ended(1);
    EXPECT_EQ(text_when_free()->status, 1);
}

TEST_F(ScreenContextBridgeCapture, WaitsAtLeastTheTimeOutWithAFloorOf100Ms) {
    // Pairs of the time-out asked for and the least wait expected: 0 and -1 are raised to 100 ms,
    // while 150 is kept as it is.
    const std::vector<std::pair<std::int32_t, std::chrono::milliseconds>> cases = {
        {0, 100ms}, {-1, 100ms}, {100, 100ms}, {150, 150ms}};
    int captures = 0;
    for (const auto& [timeout, least] : cases) {
        for (const bool bitmap : {false, true}) {
            screen_->close_gate();
            const auto started = Clock::now();
            const std::string error =
                bitmap ? error_of(BitmapRecord(capturer_.capture_bitmap(timeout)))
                       : error_of(TextRecord(capturer_.capture_text("fast", 0, timeout)));
            const auto waited = Clock::now() - started;
            EXPECT_EQ(error, bitmap ? "Timed out while capturing the display bitmap."
                                    : "Timed out while capturing screen context.")
                << timeout;
            // Only the lower bound is checked, since a loaded machine may take longer to wake the
            // caller.
            EXPECT_GE(waited, least) << timeout;
            screen_->open_gate();
            // Each round runs two tasks, the late one and the one text_when_free gets through, so
            // the count rises twice: the first round waits for 1 ended task, the second for 3.
            // Refused tries start no task and are not counted.
            screen_->wait_ended(++captures);
            EXPECT_EQ(text_when_free()->status, 1);
            ++captures;
        }
    }
}

TEST_F(ScreenContextBridgeCapture, FailuresOfTheChecksAndTheTask) {
    screen_->display.reset();
    // Both kinds of capture look for the display before they read anything, so they share one
    // message here.
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("fast", 0, 100))),
              "Could not determine the active display for screen capture.");
    EXPECT_EQ(error_of(BitmapRecord(capturer_.capture_bitmap(100))),
              "Could not determine the active display for screen capture.");
    screen_->display = DisplayArea{.display_id = 1, .width = 4, .height = 2};
    screen_->throws = true;
    // What the task throws must come back as a record and not leave the bridge. The wait of 3000
    // ms is long enough that a time-out does not hide the failure.
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("fast", 0, 3000))),
              "Unknown screen context capture error.");
    EXPECT_EQ(error_of(BitmapRecord(capturer_.capture_bitmap(3000))),
              "Unknown bitmap capture error.");
    // The screen would still throw, so getting the permission message shows that permission is
    // checked before any task runs.
    screen_->permitted = false;
    EXPECT_EQ(capturer_.check_permission(), 0);
    EXPECT_EQ(error_of(TextRecord(capturer_.capture_text("fast", 0, 100))),
              screen_capture::kNoScreenCapture);
}

TEST_F(ScreenContextBridgeCapture, BitmapRecordCarriesThePixels) {
    const BitmapRecord record(capturer_.capture_bitmap(3000));
    ASSERT_EQ(record->status, 1) << error_of(record);
    EXPECT_EQ(record->width, 4u);
    EXPECT_EQ(record->height, 2u);
    // Four pixels of four bytes make a row of 16, and two rows make 32 bytes. Index 31 is the last
    // of them, so the check below reaches the far end of the copied buffer.
    EXPECT_EQ(record->bytes_per_row, 16u);
    EXPECT_EQ(record->display_id, 1u);
    EXPECT_EQ(record->pixels[31], 7);
    EXPECT_EQ(record->error, nullptr);
}

TEST(ScreenContextBridge, NoDisplayMeansNoPermission) {
    wim_dax::test::TempHome home;
    // These are the exported functions with the real screen behind them, so the environment has to
    // be changed before the first call.
    home.unset_env("DISPLAY");
    EXPECT_EQ(check_screen_recording_permission_apple(), 0);
    const TextRecord text(capture_screen_context_apple("accurate", 0, 100));
    EXPECT_EQ(text->status, 0);
    EXPECT_STREQ(text->error,
                 "Wim Dax cannot read this screen: screen capture needs an X11 "
                 "display, a wlroots compositor with grim or a desktop portal that takes "
                 "screenshots, and this session offers none of them.");
    // A failed record has a null payload, so callers must look at the status before they read the
    // text or the pixels.
    EXPECT_EQ(text->json, nullptr);
    const BitmapRecord bitmap(capture_screen_context_bitmap_apple(100));
    EXPECT_EQ(bitmap->status, 0);
    EXPECT_STREQ(bitmap->error,
                 "Wim Dax cannot read this screen: screen capture needs an X11 "
                 "display, a wlroots compositor with grim or a desktop portal that takes "
                 "screenshots, and this session offers none of them.");
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->width, 0u);
}

TEST(ScreenContextBridge, ReleaseFunctionsAcceptNull) {
    // Callers may hand back whatever pointer they hold, as with free(); reaching the end without a
    // crash is the whole check.
    free_screen_context_capture_response(nullptr);
    free_screen_context_bitmap_response(nullptr);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
