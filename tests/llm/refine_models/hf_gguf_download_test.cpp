// Choosing, downloading and registering a refine model's GGUF file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_hub.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/refine_models/hf_gguf_download.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Builds a repository listing in the shape the hub's model endpoint uses. The doubled braces make
// each entry an object with the single key "rfilename", and the order of the names is kept.
std::string siblings(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& name : names) {
        list.push_back({{"rfilename", name}});
    }
    return Json{{"id", "owner/repo"}, {"siblings", list}}.dump();
}

// Points the hub address at hub_ for each test and records the events that a download sends, so
// that both the requests made and the progress reported can be checked.
class HfGgufDownload : public ::testing::Test {
protected:
    void SetUp() override { home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url()); }

    // Returns only the refine progress events, in the order they were sent. The general artifact
    // progress goes out under another event name and is counted separately.
    std::vector<Json> refine_events() const { return events_.payloads("refine-download-progress"); }

    test::TempHome home_;
    test::FakeHttpServer hub_;
    test::EventRecorder events_;
};

// Q4_K_M is preferred to Q8_0, and so is IQ4_0. Between two equal Q4_K_M files the first is taken.
// The extension is matched in either case, and a folder such as "weights/" stays part of the
// result. Files with "imatrix" in the name are never candidates, even when they also say Q4_K_M,
// so a repository with nothing else gives an error.
TEST_F(HfGgufDownload, ChoosesTheBestQuantisation) {
    const struct {
        std::vector<std::string> files;
        std::expected<std::string, std::string> chosen;
    } cases[] = {
        {{"Model-Q8_0.gguf", "Model-Q4_K_M.gguf", "mmproj-Model-F16.gguf"}, "Model-Q4_K_M.gguf"},
        {{"model.Q8_0.gguf", "model.IQ4_0.GGUF", "README.md"}, "model.IQ4_0.GGUF"},
        {{"a-Q4_K_M.gguf", "b-Q4_K_M.gguf"}, "a-Q4_K_M.gguf"},
        {{"weights/x-f16.gguf"}, "weights/x-f16.gguf"},
        {{"model.imatrix.gguf", "imatrix-Q4_K_M.gguf"},
         std::unexpected(
             std::string("No usable GGUF file was found in Hugging Face repo 'owner/repo'."))},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer hub;
        hub.on("GET", "/api/models/owner/repo", test::ScriptedResponse{.body = siblings(c.files)});
        home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        EXPECT_EQ(resolve_hf_gguf_file("owner/repo"), c.chosen) << c.files.front();
    }
}

// The 404 status does not decide the error here. A body without "siblings" is read as a repository
// with no files, whereas an entry without "rfilename" is a parse failure. Only a connection that
// cannot be made gives the "Failed to query" wording.
TEST_F(HfGgufDownload, ListingErrors) {
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {R"({"error":"Repository not found"})",
         "No usable GGUF file was found in Hugging Face repo 'owner/repo'."},
        {R"({"siblings":[{"size":1}]})",
         "Failed to parse Hugging Face response for owner/repo: missing field `rfilename`"},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer hub;
        hub.on("GET", "/api/models/owner/repo",
               test::ScriptedResponse{.status = 404, .body = c.body});
        home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        EXPECT_EQ(resolve_hf_gguf_file("owner/repo"), std::unexpected(c.error)) << c.body;
    }
    home_.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:1");
    const auto offline = resolve_hf_gguf_file("owner/repo");
    ASSERT_FALSE(offline);
    EXPECT_TRUE(offline.error().starts_with("Failed to query Hugging Face for owner/repo: "));
}

// The local file has 3000 bytes, the same as the x-linked-size the hub reports, so no GET is sent.
// The caller still gets one event, at 100 percent and already in the importing stage.
TEST_F(HfGgufDownload, ACompleteFileIsKeptWithOneImportingEvent) {
    const std::string content(3000, 'g');
    test::serve_hub_file(hub_, "/owner/repo/resolve/main/m.gguf", content);
    const fs::path target = home_.root() / "m.gguf";
    test::write_file(target, content);
    ASSERT_TRUE(
        ensure_hf_gguf_downloaded("hf:m", "owner/repo", "m.gguf", target, events_, nullptr));
    EXPECT_EQ(refine_events(), (std::vector<Json>{{{"downloaded", 3000},
                                                   {"model_id", "hf:m"},
                                                   {"percentage", 100.0},
                                                   {"stage", "importing"},
                                                   {"total", 3000}}}));
    EXPECT_TRUE(hub_.requests("GET", "/owner/repo/resolve/main/m.gguf").empty());

    // A flag that is set before the call wins over the complete file: the result is a
    // cancellation, not a success.
    auto cancel = models::make_cancel_flag();
    cancel->store(true);
    EXPECT_EQ(ensure_hf_gguf_downloaded("hf:m", "owner/repo", "m.gguf", target, events_, cancel),
              std::unexpected(std::string("Download cancelled.")));
}

// A target that exists is not enough to skip the download: 0 and 10 bytes both differ from the
// 3000 reported, so each is replaced. The space in the name stays on disk but becomes %20 in the
// request address.
TEST_F(HfGgufDownload, EmptyOrDifferentFilesAreDownloadedAgain) {
    const std::string content(3000, 'g');
    test::serve_hub_file(hub_, "/owner/repo/resolve/main/My Model.gguf", content);
    for (const std::string& stale : {std::string(), std::string(10, 'x')}) {
        const fs::path target = home_.root() / "sub" / "My Model.gguf";
        fs::create_directories(target.parent_path());
        test::write_file(target, stale);
        // Both rounds share one recorder, so without this the second round could pass on events
        // left by the first.
        events_.clear();
        test::LogCapture logs;
        ASSERT_TRUE(ensure_hf_gguf_downloaded("hf:m", "owner/repo", "My Model.gguf", target,
                                              events_, nullptr));
        EXPECT_EQ(test::read_file(target), content);
        EXPECT_TRUE(logs.contains(
            fmt::format("from {}/owner/repo/resolve/main/My%20Model.gguf", hub_.base_url())));
        const auto last = refine_events().back();
        EXPECT_EQ(last["stage"], "importing");
        EXPECT_EQ(last["downloaded"], 3000);
        EXPECT_GE(events_.count("artifact-download-progress"), 1u);
    }
}

TEST_F(HfGgufDownload, ACancelMidwayKeepsThePartialForTheNextAttempt) {
    const std::string content(64 * 1024, 'p');
    // 64 KiB in pieces of 1024 bytes makes 64 pieces, and a delay of 30 ms for each stretches the
    // transfer to nearly two seconds. That leaves room to cancel while it is still running.
    test::serve_hub_file(hub_, "/owner/repo/resolve/main/m.gguf", content, 30ms);
    const fs::path target = home_.root() / "m.gguf";
    auto cancel = models::make_cancel_flag();
    std::thread canceller([&] {
        // Waits for the partial file to appear, for at most about two seconds, so that the cancel
        // arrives after the transfer has begun. The bound keeps the thread from hanging if no
        // partial is ever written.
        for (int i = 0; i < 200 && !fs::exists(home_.root() / "m.gguf.partial"); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // Lets some pieces arrive first, since the test needs a partial that is neither empty nor
        // whole.
        std::this_thread::sleep_for(150ms);
        cancel->store(true);
    });
    EXPECT_EQ(ensure_hf_gguf_downloaded("hf:m", "owner/repo", "m.gguf", target, events_, cancel),
              std::unexpected(std::string("Download cancelled.")));
    canceller.join();
    // The cancelled event reports zero for all counters, although bytes were received and stay on
    // disk.
    EXPECT_EQ(refine_events().back(), (Json{{"downloaded", 0},
                                            {"model_id", "hf:m"},
                                            {"percentage", 0.0},
                                            {"stage", "cancelled"},
                                            {"total", 0}}));
    const auto kept = fs::file_size(home_.root() / "m.gguf.partial");
    // Both bounds matter for the next step: an empty partial would give nothing to resume from,
    // and a full one would leave nothing to fetch.
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, content.size());

    ASSERT_TRUE(
        ensure_hf_gguf_downloaded("hf:m", "owner/repo", "m.gguf", target, events_, nullptr));
    EXPECT_EQ(test::read_file(target), content);
    const auto gets = hub_.requests("GET", "/owner/repo/resolve/main/m.gguf");
    ASSERT_EQ(gets.size(), 2u);
    // With 5120 bytes kept, for example, the second request asks for "bytes=5120-" and the new
    // bytes are added behind the old ones.
    EXPECT_EQ(gets[1].header("Range"), fmt::format("bytes={}-", kept));
}

// The suffix is added to the full file name and does not replace ".gguf". For the size header a
// leading plus is accepted, "12a" is rejected as a whole and not read as 12, and the 20-digit
// number is too large for 64 bits. The rejected values all end up as 0.
TEST_F(HfGgufDownload, PartialPathAndSizeProbe) {
    EXPECT_EQ(gguf_partial_path("/m/Qwen3.5-4B-Q4_K_M.gguf"), "/m/Qwen3.5-4B-Q4_K_M.gguf.partial");
    EXPECT_EQ(gguf_partial_path("/m/model"), "/m/model.partial");
    const struct {
        std::vector<std::pair<std::string, std::string>> headers;
        std::uint64_t size;
    } cases[] = {
        {{{"x-linked-size", "+4096"}}, 4096},
        {{{"x-linked-size", "12a"}}, 0},
        {{{"x-linked-size", "99999999999999999999"}}, 0},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer hub;
        hub.on("HEAD", "/f", test::ScriptedResponse{.headers = c.headers});
        // Without a usable linked size the followed answer's own length (an empty body) counts.
        EXPECT_EQ(probe_remote_file_size(http::Client{}, hub.base_url() + "/f").value_or(0), c.size)
            << c.headers[0].second;
    }
}

// A file below the managed folder gets the id "gguf:" plus its path relative to that folder, and
// the registry then maps this id back to the full path. A file name that matches a built-in model
// gives the built-in id instead, whatever its letter case or subfolder. A path outside the managed
// folders is refused.
TEST_F(HfGgufDownload, RegistersBuiltInNamesAndPathsBelowTheLlmFolder) {
    const fs::path llm = home_.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    fs::create_directories(llm / "sub");
    test::write_file(llm / "sub" / "x.gguf", "GGUF");
    test::write_file(llm / "sub" / "QWEN3.5-4B-Q4_K_M.GGUF", "GGUF");
    EXPECT_EQ(register_downloaded_gguf(llm / "sub" / "x.gguf"), "gguf:sub/x.gguf");
    EXPECT_EQ(local_llm::local_gguf_path_registry().find("gguf:sub/x.gguf"),
              llm / "sub" / "x.gguf");
    EXPECT_EQ(register_downloaded_gguf(llm / "sub" / "QWEN3.5-4B-Q4_K_M.GGUF"), "qwen3.5-4b-q4km");
    EXPECT_EQ(register_downloaded_gguf(home_.root() / "elsewhere.gguf"),
              std::unexpected(std::string(
                  "The GGUF model is outside Wim Dax's managed local/external LLM folders.")));
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
