// Recognition models that a new user downloads from the public hub through the pages' command:
// the files come at their pinned commit with progress on the way, are verified, installed and
// selected, and the running program hears a real recording with them.
#include <filesystem>
#include <string>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/test_bridge/running_app_session.h"
#include "cli/regression/regression_metrics.h"
#include "models/pinned_hub_source.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Follows one model from its uninstalled row to a transcript. The test reads the catalogue row,
// downloads the model, compares the files on disk and the gathered events with the pinned source
// table, then makes the model active and posts a recording to the local HTTP API. Commands go
// through data(), which records a failure for any status but ok, while events are read from
// events_, the list kept by the session base class. The order is needed: the catalogue must be
// read before the download changes it, and the transcript is only meaningful once the model is
// active.
constexpr const char* kJfkSentence =
    "and so my fellow americans ask not what your country can do for you ask what you can do for "
    "your country";

// One model under test: id is what commands and events carry, folder is the directory name below
// models/stt, and max_wer is the highest accepted word error rate as a fraction, not a percentage.
struct Row {
    const char* id;
    const char* folder;
    double max_wer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row;
// without it a failing case would be described by the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.id;
}

class HubModelsBinary : public test_bridge::RunningAppSession,
                        public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        // The address leads nowhere, so the program cannot reach the desktop's session bus. These
        // variables are set here because the test body calls start() later, and the program gets
        // its environment at that moment.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // No collection lookups: the rows under test are the built-in ones.
        home_.set_env("WIMDAX_HF_STT_COLLECTION_SLUG", "");
        home_.set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "");
    }

    // A bad status is recorded but does not stop the test. The id numbers the call; the body uses
    // 1 to 4 and transcribe_jfk() 20 to 22, so no two calls share one.
    json data(int id, const std::string& command, json args = json::object()) {
        const json answer = invoke(id, command, std::move(args));
        EXPECT_EQ(answer["status"], "ok") << command << ": " << answer.dump();
        return answer["data"];
    }

    static json row_of(const json& rows, std::string_view id) {
        for (const auto& row : rows) {
            if (row["id"] == id) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << id;
        return json();
    }

    // Copies the payloads in order of arrival, which the check for growing progress relies on. It
    // does not wait: an event that has not been read from the bridge yet is not in the result.
    std::vector<json> events_named(std::string_view name) const {
        std::vector<json> found;
        for (const auto& event : events_) {
            if (event.value("event", "") == name) {
                found.push_back(event["payload"]);
            }
        }
        return found;
    }

    std::string transcribe_jfk() {
        const std::uint16_t port = test::free_loopback_ports(1).front();
        data(20, "set_http_api_port", {{"port", port}});
        data(21, "set_http_api_enabled", {{"enabled", true}});
        const std::string token = data(22, "reveal_http_api_token");
        httplib::Client api("127.0.0.1", port);
        // The answer carries the recognised text, so the client has to wait for the whole
        // recognition before the first byte may come.
        api.set_read_timeout(std::chrono::seconds(120));
        const fs::path wav = fs::path(WIM_DAX_SOURCE_DIR) /
                             "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav";
        // A multipart body by hand: each delimiter is two dashes plus the boundary named in the
        // Content-Type, the last one has two more dashes, and an empty line parts the headers from
        // the WAV bytes.
        const std::string form =
            "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"jfk.wav\"\r\nContent-Type: audio/wav\r\n\r\n" +
            test::read_file(wav) + "\r\n--b0undary--\r\n";
        const auto heard = api.Post("/v1/transcribe", {{"x-wim-dax-api-token", token}}, form,
                                    "multipart/form-data; boundary=b0undary");
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded here and the empty text is returned below before heard is dereferenced.
        EXPECT_TRUE(heard);
        if (!heard) {
            return "";
        }
        EXPECT_EQ(heard->status, 200) << heard->body;
        return json::parse(heard->body).value("text", "");
    }
};

TEST_P(HubModelsBinary, DownloadsThePinnedFilesSelectsTheModelAndHearsJfk) {
    const Row& row = GetParam();
    const auto* source = models::pinned_hub_source(row.id);
    ASSERT_NE(source, nullptr);
    ASSERT_NO_FATAL_FAILURE(start());

    // The data of this command is a string that itself holds JSON, hence the second parse.
    const json overview =
        json::parse(data(1, "get_model_platform_overview_json").get<std::string>());
    const json before = row_of(overview["stt"]["models"], row.id);
    EXPECT_EQ(before["readiness_status"], "missing") << before.dump();
    EXPECT_TRUE(before["downloadable"]) << before.dump();

    // The files are checked as soon as this returns, with no polling, so the command must answer
    // only when the model is in its final folder.
    data(2, "download_model", {{"modelId", row.id}});
    const fs::path folder =
        home_.data_dir() / "com.tavrolin.wimdax" / "models" / "stt" / row.folder;
    std::uint64_t total = 0;
    for (const auto& file : source->files) {
        total += file.size;
        EXPECT_EQ(fs::file_size(folder / std::string(file.saved_as)), file.size) << file.saved_as;
    }
    EXPECT_FALSE(fs::exists(folder.parent_path() / (std::string(".staging-") + row.id)));

    const auto progress = events_named("model-download-progress");
    // At least two events more than there are files: a source of three files needs five or more.
    ASSERT_GE(progress.size(), source->files.size() + 2) << "progress on the way";
    // The byte count runs over the whole model and not per file. It may repeat a value but must
    // not fall, and it has to end exactly at the sum of the pinned sizes.
    std::uint64_t last = 0;
    for (const auto& step : progress) {
        EXPECT_EQ(step["model_id"], row.id);
        EXPECT_EQ(step["total"], total);
        EXPECT_GE(step["downloaded"].get<std::uint64_t>(), last);
        last = step["downloaded"];
    }
    EXPECT_EQ(last, total);
    std::vector<std::string> verified;
    for (const auto& step : events_named("artifact-download-progress")) {
        if (step["phase"] == "verifying") {
            verified.push_back(step["file"]);
        }
    }
    EXPECT_EQ(verified.size(), source->files.size()) << "each file is checked";
    EXPECT_EQ(events_named("model-download-complete").size(), 1u);

    data(3, "set_active_model", {{"modelId", row.id}});
    EXPECT_EQ(data(4, "get_current_model"), row.id);
    const std::string text = transcribe_jfk();
    const double wer = cli::regression::word_error_rate(kJfkSentence, text);
    std::cout << fmt::format("{} from {} at {}: \"{}\", WER {:.3f}\n", row.id, source->repo_id,
                             source->revision, text, wer);
    // The sentence has 22 words, so with a limit of 0.20 four wrong words pass (4/22 is 0.18) and
    // five fail (5/22 is 0.23).
    EXPECT_LE(wer, row.max_wer) << text;
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

INSTANTIATE_TEST_SUITE_P(Hub, HubModelsBinary,
                         ::testing::Values(Row{"moonshine-base", "moonshine-base", 0.20}),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string_view(info.param.id)) {
                                 // Test names may hold letters, digits and underscores, so a
                                 // hyphen in an id becomes an underscore. The cast matters because
                                 // isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace wim_dax::app
