/*
 * Drives capture_screen_context through a fake bridge and a fake OCR runtime, so the choice
 * between a runtime model, Tesseract and the bridge's own text engine shows in counters, logs and
 * recorded arguments. A request with a model first takes a bitmap from the bridge and hands it to
 * that model's engine; when a step on that way fails or yields nothing, the bridge is asked for
 * text instead. A request without a model goes straight to the bridge's text. The image helpers
 * that prepare a bitmap for Tesseract are checked on their own.
 */
#include "screen_context/capture_engines.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "fake_bridge.h"
#include "screen_context/screen_frame.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::screen_context {
namespace {

using platform::screen_capture::ScreenBitmap;
using settings::OcrQualityMode;
using test::FakeBridge;

// Returns one scripted answer and keeps the last arguments and time limit, so a test can check
// both the result and what was sent. A test sets `answer` before the capture, since request()
// copies it out at the time of the call.
class FakeRuntime final : public OcrRuntime {
public:
    std::expected<OcrRuntimeAnswer, std::string> answer = OcrRuntimeAnswer{};
    nlohmann::json last_arguments;
    std::chrono::milliseconds last_limit{0};

    std::expected<OcrRuntimeAnswer, std::string> request(const ActiveOcrModel&,
                                                         std::string_view operation,
                                                         const nlohmann::json& arguments,
                                                         std::chrono::milliseconds limit) override {
        // The check sits inside the fake, so each request in any test fails the test if it asks
        // for another operation.
        EXPECT_EQ(operation, "ocr");
        last_arguments = arguments;
        last_limit = limit;
        return answer;
    }
};

// One row of two pixels at four bytes each, hence a row of 8 bytes. The bytes all differ, so a
// lost or swapped byte shows in the encoded frame, and the display 9 and time 77 can be recognised
// in a result.
ScreenBitmap small_bitmap() {
    return {.pixels = {1, 2, 3, 4, 5, 6, 7, 8},
            .width = 2,
            .height = 1,
            .bytes_per_row = 8,
            .display_id = 9,
            .captured_at_ms = 77};
}

const ActiveOcrModel kRuntimeModel{"/models/ocr/pp", "pp-ocrv5", OcrBackendKind::PaddleDetRec};
const ActiveOcrModel kTessdataModel{"/models/ocr/tess", "tessdata-best",
                                    OcrBackendKind::TessdataPack};

// Numbers the words, so words(3, "a") gives "a0 a1 a2". A cut text then shows which words were
// kept and not just how many.
std::string words(int count, const std::string& word) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The space goes before each word but the first, so the text has no blank at either end
        // and compares equal to a cut one.
        out += (i ? " " : "") + word + std::to_string(i);
    }
    return out;
}

// Permission is checked before any engine is tried: with a model selected, the call still fails
// with the full message instead of falling back.
TEST(CaptureEngines, PermissionFailsWithoutFallback) {
    FakeBridge bridge;
    bridge.permission = false;
    const auto result = capture_screen_context({.bridge = bridge}, {.model = kRuntimeModel});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Wim Dax cannot read this screen: screen capture needs an X11 "
              "display, a wlroots compositor with grim or a desktop portal that takes "
              "screenshots, and this session offers none of them.");
    // Neither counter can go below zero, so a sum of 0 proves that no text and no bitmap was asked
    // for.
    EXPECT_EQ(bridge.text_calls + bridge.bitmap_calls, 0);
}

// Each row breaks one step on the way to the selected model's answer. The capture must still
// succeed with the bridge's text and log why; an answer without snippets is logged at debug level,
// the real failures as warnings.
TEST(CaptureEngines, FallsBackToTheNativeEngine) {
    struct Case {
        const char* name;
        std::expected<OcrRuntimeAnswer, std::string> runtime;
        bool bitmap_ok;
        std::optional<ActiveOcrModel> model;
        bool with_tesseract;
        log::Level level;
        const char* log_text;
    };
    const Case cases[] = {
        {"bitmap failure", OcrRuntimeAnswer{}, false, kRuntimeModel, false, log::Level::Warn,
         "Apple bitmap capture for selected OCR backend failed: no bitmap; falling back to "
         "Vision"},
        {"runtime error", std::unexpected(std::string("ocr-runtime timed out")), true,
         kRuntimeModel, false, log::Level::Warn,
         "OCR backend (pp-ocrv5) failed: ocr-runtime timed out; falling back to Vision"},
        {"answer with an error", OcrRuntimeAnswer{.error = "model crashed"}, true, kRuntimeModel,
         false, log::Level::Warn,
         "OCR backend (pp-ocrv5) failed: model crashed; falling back to Vision"},
        {"no snippets", OcrRuntimeAnswer{.snippets = std::vector<NativeScreenContextSnippet>{}},
         true, kRuntimeModel, false, log::Level::Debug,
         "OCR backend (pp-ocrv5) returned no snippets; falling back to Vision"},
        {"tesseract missing", OcrRuntimeAnswer{}, true, kTessdataModel, false, log::Level::Warn,
         "OCR backend (tessdata-best) failed: Tesseract not found. Install via your package "
         "manager or set the WIM_DAX_TESSERACT env var to the binary path.; falling back to "
         "Vision"},
    };
    for (const Case& c : cases) {
        FakeBridge bridge;
        // Without this the fake keeps its default, which the first row expects to fail with "no
        // bitmap".
        if (c.bitmap_ok) {
            bridge.bitmap = small_bitmap();
        }
        FakeRuntime runtime;
        runtime.answer = c.runtime;
        // Made anew for each row and before the capture, so the count below covers this row's
        // messages alone.
        wim_dax::test::LogCapture logs;
        const auto result =
            capture_screen_context({.bridge = bridge, .runtime = &runtime}, {.model = c.model});
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        ASSERT_EQ(result->snippets.size(), 1u) << c.name;
        EXPECT_EQ(result->snippets[0].text, "native") << c.name;
        // Exactly one text call: the fallback ran, and it ran once.
        EXPECT_EQ(bridge.text_calls, 1) << c.name;
        EXPECT_EQ(logs.count(c.level, c.log_text), 1u) << c.name;
    }
}

// Four snippets of 30 words make 120 against a budget of 100. The first three use 90, so the
// fourth keeps its first 10 words and is shortened, not dropped.
TEST(CaptureEngines, RuntimeAnswerIsCutToTheWordBudget) {
    FakeBridge bridge;
    bridge.bitmap = small_bitmap();
    FakeRuntime runtime;
    std::vector<NativeScreenContextSnippet> answer;
    for (const char* word : {"a", "b", "c", "d"}) {
        answer.push_back({.text = words(30, word), .confidence = 0.5f, .y = 0.25});
    }
    runtime.answer = OcrRuntimeAnswer{.snippets = answer};
    // The timeout of 100 ms lies below the runtime's floor, so the two receivers differ: the
    // runtime gets 150 ms and the bridge the plain 100.
    const auto result =
        capture_screen_context({.bridge = bridge, .runtime = &runtime},
                               {.word_budget = 100, .timeout_ms = 100, .model = kRuntimeModel});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->snippets.size(), 4u);
    EXPECT_EQ(result->snippets[2].text, words(30, "c"));
    EXPECT_EQ(result->snippets[3].text, words(10, "d"));
    EXPECT_DOUBLE_EQ(result->snippets[3].y, 0.25) << "the box stays";
    // Display and time come from the bitmap, since the runtime's answer holds only snippets here.
    EXPECT_EQ(result->display_id, 9u);
    EXPECT_EQ(result->captured_at_ms, 77);
    EXPECT_EQ(bridge.text_calls, 0);
    EXPECT_EQ(runtime.last_limit, std::chrono::milliseconds(150)) << "at least 150 ms";
    EXPECT_EQ(bridge.last_timeout_ms, 100) << "the bridge gets the setting itself";
    // nlohmann::json keeps object keys sorted, so the dumped text can be compared whole. The frame
    // is the Base64 form of the eight pixel bytes, and max_words is 0 although the budget is 100:
    // the cut is made on the answer, not by the runtime.
    EXPECT_EQ(runtime.last_arguments.dump(),
              R"({"frame_b64":"AQIDBAUGBwg=","height":1,"max_words":0,"pixel_format":"bgra8",)"
              R"("stride":8,"width":2})");
}

// Without a model the bridge's text is the payload. The test goes through its outcomes in turn: no
// text, text that does not parse, an error without a message and an error with one.
TEST(CaptureEngines, NativeEngineDecodesThePayload) {
    FakeBridge bridge;
    bridge.text = std::optional<std::string>();
    // 4000000000 fits an unsigned 32-bit budget but not a signed one, where it would wrap to
    // -294967296; the bridge must see the cap instead.
    const auto empty = capture_screen_context(
        {.bridge = bridge}, {.quality = OcrQualityMode::Accurate, .word_budget = 4000000000u});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, NativeScreenContextPayload{}) << "success without text";
    EXPECT_EQ(bridge.last_quality, "accurate");
    EXPECT_EQ(bridge.last_max_words, 2147483647) << "capped at the signed 32-bit limit";

    // Valid JSON that lacks required fields, so the failure comes from decoding and not from the
    // bridge.
    bridge.text = std::optional<std::string>(R"({"display_id":1})");
    const auto broken = capture_screen_context({.bridge = bridge}, {});
    ASSERT_FALSE(broken);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // reader's own detail after the prefix is left open.
    EXPECT_EQ(broken.error().rfind("Failed to decode screen context payload: ", 0), 0u)
        << broken.error();

    // An error without words is replaced by a general message, while one with words reaches the
    // caller unchanged.
    bridge.text = std::unexpected(std::string());
    EXPECT_EQ(capture_screen_context({.bridge = bridge}, {}).error(),
              "Unknown native screen context capture error.");
    bridge.text = std::unexpected(std::string("Active display was unavailable for capture."));
    EXPECT_EQ(capture_screen_context({.bridge = bridge}, {}).error(),
              "Active display was unavailable for capture.");
}

// Fast takes the 3840x2160 frame down to a third of each side, Accurate to two thirds, both
// keeping its shape. A frame of 1000x800 is left at its size and not enlarged.
TEST(CaptureEngines, TesseractImageIsScaledByQuality) {
    const ScreenBitmap uhd{.pixels = std::vector<std::uint8_t>(3840 * 2160 * 4, 0),
                           .width = 3840,
                           .height = 2160,
                           .bytes_per_row = 3840 * 4};
    const auto fast = downscale_to_rgb(uhd, OcrQualityMode::Fast);
    EXPECT_EQ(std::pair(fast.width, fast.height), std::pair(1280u, 720u));
    const auto accurate = downscale_to_rgb(uhd, OcrQualityMode::Accurate);
    EXPECT_EQ(std::pair(accurate.width, accurate.height), std::pair(2560u, 1440u));

    const ScreenBitmap frame{.pixels = std::vector<std::uint8_t>(1000 * 800 * 4, 0),
                             .width = 1000,
                             .height = 800,
                             .bytes_per_row = 4000};
    const auto same = downscale_to_rgb(frame, OcrQualityMode::Fast);
    EXPECT_EQ(std::pair(same.width, same.height), std::pair(1000u, 800u));
    // The header of a binary PPM: width, height and the highest channel value, with the RGB bytes
    // to follow straight after the last newline.
    EXPECT_EQ(ppm_header(same), "P6\n1000 800\n255\n");

    // BGRA to RGB; a buffer shorter than its rows leaves the rest black.
    const ScreenBitmap two_rows{
        .pixels = {10, 20, 30, 255}, .width = 1, .height = 2, .bytes_per_row = 4};
    // Two rows need 8 bytes and the buffer has 4. The first pixel's 10, 20, 30 comes out as 30,
    // 20, 10 without its alpha, and the second stays 0, 0, 0.
    EXPECT_EQ(downscale_to_rgb(two_rows, OcrQualityMode::Fast).rgb,
              (std::vector<std::uint8_t>{30, 20, 10, 0, 0, 0}));
}

// Runs a shell script in Tesseract's place, so the whole route through a child process and its
// table output is tested without OCR.
TEST(CaptureEngines, TesseractRouteFeedsTheSnippets) {
    wim_dax::test::TempHome home;
    const auto stand_in = home.root() / "tesseract";
    // The script reads its input to the end first, so the sender of the image does not write into
    // a closed pipe. The doubled backslashes leave \t and \n for the shell's printf to expand. The
    // stream is a temporary, closed at the end of the statement, so the file is complete before it
    // is run.
    std::ofstream(stand_in) << "#!/bin/sh\ncat >/dev/null\n"
                               "printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\t"
                               "word_num\\tleft\\ttop\\twidth\\theight\\tconf\\ttext\\n"
                               "5\\t1\\t1\\t1\\t1\\t1\\t0\\t0\\t1\\t1\\t90\\tfrom\\n"
                               "5\\t1\\t1\\t1\\t1\\t2\\t1\\t0\\t1\\t1\\t80\\ttesseract\\n'\n";
    ::chmod(stand_in.c_str(), 0755);
    FakeBridge bridge;
    bridge.bitmap = small_bitmap();
    const auto result = capture_screen_context({.bridge = bridge, .tesseract = stand_in},
                                               {.model = kTessdataModel});
    ASSERT_TRUE(result) << result.error();
    // Both rows carry the same page, block, paragraph and line numbers and differ in word_num, so
    // the two words join into one snippet.
    ASSERT_EQ(result->snippets.size(), 1u);
    EXPECT_EQ(result->snippets[0].text, "from tesseract");
    // No text call, so the words came from the script and not from the fallback.
    EXPECT_EQ(bridge.text_calls, 0);
}

}  // namespace
}  // namespace wim_dax::screen_context
