// The OCR runtime process against the stand-in runtime run by the real python3: starting,
// reusing and replacing the process, its line protocol, and every fault that ends it.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "../fake_bridge.h"
#include "screen_context/capture_engines.h"
#include "screen_context/ocr_runtime/ocr_runtime_client.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "stand_in_runtime.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::screen_context::ocr_runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::process_gone;

class OcrRuntimeProcess : public ::testing::Test {
protected:
    void SetUp() override { root = test::use_stand_in_runtime(home); }
    void TearDown() override { stop_ocr_runtime(); }

    // The empty places leave the environment to say where the runtime and its interpreter are. The
    // backend is fixed and the model folder follows from the catalog id, so tests vary only the
    // id, parameters, operation and time limit.
    std::expected<ResponseEnvelope, std::string> request(
        std::string_view catalog_id, const nlohmann::json& parameters = nlohmann::json::object(),
        std::string_view op = "probe", std::chrono::milliseconds limit = 10s) {
        return ocr_runtime_request({}, catalog_id, OcrBackendKind::PaddleDetRec,
                                   home.root() / "models" / catalog_id, op, parameters, limit);
    }

    static pid_t pid_of(const ResponseEnvelope& envelope) {
        return envelope.info.value().at("pid").get<pid_t>();
    }

    wim_dax::test::TempHome home;
    fs::path root;
};

TEST_F(OcrRuntimeProcess, RequestsOfOneModelShareTheProcessAndIdsCountOnAcrossARestart) {
    const auto first = request("pp-ocrv5");
    ASSERT_TRUE(first) << first.error();
    const auto second = request("pp-ocrv5");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(pid_of(*second), pid_of(*first));
    // The counter belongs to the client side and not to the process: ids n and n+1 go to the first
    // process, and the one started after the stop receives n+2.
    EXPECT_EQ(second->request_id, first->request_id + 1);
    EXPECT_EQ(second->ok, true);
    // An answer with neither snippets nor error is a plain success.
    EXPECT_FALSE(second->snippets);
    EXPECT_FALSE(second->error);

    stop_ocr_runtime();
    EXPECT_TRUE(process_gone(pid_of(*first)));
    const auto third = request("pp-ocrv5");
    ASSERT_TRUE(third) << third.error();
    EXPECT_NE(pid_of(*third), pid_of(*first));
    EXPECT_EQ(third->request_id, second->request_id + 1);
}

TEST_F(OcrRuntimeProcess, AnotherModelEndsTheRunningProcessBeforeItsOwnStarts) {
    const auto first = request("pp-ocrv5");
    ASSERT_TRUE(first) << first.error();
    const auto other = request("got-ocr2");
    ASSERT_TRUE(other) << other.error();
    // Only one runtime process is kept, so a request for a second model costs the first its
    // process even though nothing failed.
    EXPECT_TRUE(process_gone(pid_of(*first)));
    EXPECT_NE(pid_of(*other), pid_of(*first));
    EXPECT_EQ(other->info->at("env").at("OCR_RUNTIME_CATALOG_ID"), "got-ocr2");
}

TEST_F(OcrRuntimeProcess, EachFaultEndsTheProcessAndTheNextRequestStartsANewOne) {
    // The malformed-JSON message ends with the received line in parentheses, so a blank line gives
    // " ()". Only the "late" case has a short limit; the others keep ten seconds so that a slow
    // machine does not turn their fault into a timeout.
    const struct {
        const char* mode;
        std::chrono::milliseconds limit;
        std::string prefix;
        std::string suffix;
    } cases[] = {
        {"wrong_id", 10s, "ocr-runtime response id mismatch: expected ", ""},
        {"blank", 10s, "ocr-runtime returned malformed JSON: ", " ()"},
        {"garbage", 10s, "ocr-runtime returned malformed JSON: ", " (not json)"},
        {"late", 300ms, "ocr-runtime timed out", ""},
        {"exit", 10s, "ocr-runtime stdout closed unexpectedly", ""},
    };
    for (const auto& c : cases) {
        // A good request first makes sure a process is running and gives its id, which the checks
        // after the fault need.
        const auto before = request("pp-ocrv5");
        ASSERT_TRUE(before) << before.error();
        const auto failed = request("pp-ocrv5", {{"mode", c.mode}}, "ocr", c.limit);
        ASSERT_FALSE(failed) << c.mode;
        EXPECT_TRUE(failed.error().starts_with(c.prefix)) << c.mode << ": " << failed.error();
        EXPECT_TRUE(failed.error().ends_with(c.suffix)) << c.mode << ": " << failed.error();
        EXPECT_TRUE(process_gone(pid_of(*before))) << c.mode;
        // The fault must cost one request only: the next succeeds without any reset by the caller,
        // and from a different process.
        const auto after = request("pp-ocrv5");
        ASSERT_TRUE(after) << c.mode << ": " << after.error();
        EXPECT_NE(pid_of(*after), pid_of(*before)) << c.mode;
    }
}

// Its standard input then has no reader: the write fails without a SIGPIPE ending the program.
TEST_F(OcrRuntimeProcess, ARuntimeThatDiedBetweenRequestsFailsTheNextWriteAndIsReplaced) {
    const auto first = request("pp-ocrv5");
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(::kill(pid_of(*first), SIGKILL), 0);
    // The signal is delivered asynchronously. The pause lets the process end and its end of the
    // pipe close; an earlier write could still succeed and fail later with another message.
    std::this_thread::sleep_for(200ms);
    const auto failed = request("pp-ocrv5");
    ASSERT_FALSE(failed);
    // The error is the system's text for a broken pipe, so the failure came from the write and not
    // from waiting for an answer.
    EXPECT_EQ(failed.error(), std::strerror(EPIPE));
    const auto after = request("pp-ocrv5");
    ASSERT_TRUE(after) << after.error();
    EXPECT_NE(pid_of(*after), pid_of(*first));
}

TEST_F(OcrRuntimeProcess, TheMismatchNamesBothIds) {
    const auto failed = request("pp-ocrv5", {{"mode", "wrong_id"}});
    ASSERT_FALSE(failed);
    const auto next = request("pp-ocrv5");
    ASSERT_TRUE(next) << next.error();
    const std::uint64_t sent = next->request_id - 1;
    EXPECT_EQ(failed.error(), "ocr-runtime response id mismatch: expected " + std::to_string(sent) +
                                  ", got " + std::to_string(sent + 100));
}

TEST_F(OcrRuntimeProcess, TheRequestLineCarriesIdOpAndTheParametersInKeyOrder) {
    // A null parameter value means no parameters, so the line holds just the id and the operation.
    // An array, further down, is refused instead.
    const auto bare = request("pp-ocrv5", nullptr);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->info->at("line"),
              R"({"request_id":)" + std::to_string(bare->request_id) + R"(,"op":"probe"})");

    // The keys are given out of order on purpose: the line must have alpha, note, width after the
    // id and operation. Quotes and the newline are escaped, while the accented letter is sent as
    // plain UTF-8.
    const auto full =
        request("pp-ocrv5", {{"width", 2}, {"alpha", "a"}, {"note", "say \"hi\"\n\u00e9"}}, "ocr");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->info->at("line"),
              R"({"request_id":)" + std::to_string(full->request_id) +
                  R"(,"op":"ocr","alpha":"a","note":"say \"hi\"\né","width":2})");

    // Parameters that are no object are refused; the process goes on serving.
    const auto refused = request("pp-ocrv5", nlohmann::json::array({1}));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to encode OCR request: ")) << refused.error();
    const auto again = request("pp-ocrv5");
    ASSERT_TRUE(again) << again.error();
    // The same process id shows that the refusal did not end the process, unlike the faults in the
    // exchange itself.
    EXPECT_EQ(pid_of(*again), pid_of(*full));
}

TEST_F(OcrRuntimeProcess, TheRuntimeGetsItsFourVariablesAndRunsInItsRoot) {
    const fs::path model = home.root() / "models" / "pp-ocrv5";
    const auto answer = request("pp-ocrv5");
    ASSERT_TRUE(answer) << answer.error();
    const auto& env = answer->info->at("env");
    EXPECT_EQ(env.at("OCR_RUNTIME_MODEL_ROOT"), model.string());
    EXPECT_EQ(env.at("OCR_RUNTIME_CATALOG_ID"), "pp-ocrv5");
    EXPECT_EQ(env.at("OCR_RUNTIME_BACKEND"), "paddle_det_rec");
    EXPECT_EQ(env.at("PYTHONUNBUFFERED"), "1");
    // Compared as paths, because the runtime reports its working folder as text.
    EXPECT_EQ(fs::path(answer->info->at("cwd").get<std::string>()), root);
}

TEST_F(OcrRuntimeProcess, StandardErrorLinesAreLoggedTrimmedUnderTheCatalogId) {
    // The capture must exist before the request, since the runtime also writes a line while
    // starting.
    wim_dax::test::LogCapture logs;
    ASSERT_TRUE(request("pp-ocrv5"));
    // The logger thread runs beside the request; give it a moment.
    for (int i = 0; i < 100 && logs.count(log::Level::Warn, "handling probe") == 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(logs.count(log::Level::Warn, "ocr-runtime[pp-ocrv5]: handling probe"), 1u);
    EXPECT_EQ(
        logs.count(log::Level::Warn, "ocr-runtime[pp-ocrv5]: stand-in runtime up for pp-ocrv5"),
        1u);
    // Two trailing spaces after the text would mean that the line was logged without trimming.
    EXPECT_EQ(logs.count(log::Level::Warn, "handling probe  "), 0u);
}

TEST_F(OcrRuntimeProcess, AMissingInterpreterOrPackageIsNamedAndTheNextRequestTriesAgain) {
    home.unset_env("OCR_RUNTIME_PYTHON");
    // Removing the variable alone is not enough, since a python3 on PATH would be taken instead.
    home.set_env("PATH", "");
    const auto no_python = request("pp-ocrv5");
    ASSERT_FALSE(no_python);
    EXPECT_EQ(no_python.error(), kNoOcrRuntimePython);

    // With the interpreter back and the root gone, the message must change to the missing package.
    // This also shows that the earlier failure was not remembered.
    home.set_env("OCR_RUNTIME_PYTHON", test::kSystemPython);
    home.unset_env("OCR_RUNTIME_ROOT");
    const auto no_root = request("pp-ocrv5");
    ASSERT_FALSE(no_root);
    EXPECT_EQ(no_root.error(), kNoOcrRuntimeRoot);

    home.set_env("OCR_RUNTIME_ROOT", root.string());
    EXPECT_TRUE(request("pp-ocrv5"));
}

// The capture engine with a selected runtime model reads the screen through the runtime.
TEST_F(OcrRuntimeProcess, ACaptureWithASelectedModelUsesTheRuntimesSnippets) {
    class Places final : public OcrRuntimePlacesSource {
    public:
        OcrRuntimePlaces runtime_places() override { return {}; }
    } places;
    OcrRuntimeClient client(places);
    screen_context::test::FakeBridge bridge;
    // The sizes must agree: 4 pixels of 4 bytes make a row of 16 bytes, and 2 rows make the 32
    // bytes of the buffer.
    bridge.bitmap =
        platform::screen_capture::ScreenBitmap{.pixels = std::vector<std::uint8_t>(32, 0x7f),
                                               .width = 4,
                                               .height = 2,
                                               .bytes_per_row = 16,
                                               .display_id = 3,
                                               .captured_at_ms = 42};
    // No Tesseract is supplied, so the snippet has to come from the runtime client or from the
    // bridge.
    const auto payload =
        capture_screen_context({.bridge = bridge, .runtime = &client, .tesseract = std::nullopt},
                               {.timeout_ms = 5000,
                                .model = ActiveOcrModel{home.root() / "models" / "pp-ocrv5",
                                                        "pp-ocrv5", OcrBackendKind::PaddleDetRec}});
    ASSERT_TRUE(payload) << payload.error();
    ASSERT_EQ(payload->snippets.size(), 1u);
    EXPECT_EQ(payload->snippets[0].text, "runtime text");
    EXPECT_FLOAT_EQ(payload->snippets[0].confidence, 0.75f);
    EXPECT_EQ(payload->display_id, 3u);
    // The bridge's own text reading was never called, so the snippet came from the runtime and not
    // from a fallback.
    EXPECT_EQ(bridge.text_calls, 0);
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_runtime
