#pragma once

// A row downloaded through the models page's command, as the page sees it: the command's result
// and every progress record of the download.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/build_paths.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"
#include "test_bridge/bridge_client.h"

namespace wim_dax::test {

using namespace std::chrono_literals;

// What the page saw of one command: its result message and the download's progress records.
struct PageRun {
    nlohmann::json result;
    std::vector<nlohmann::json> progress;

    // The phases in the order they first came.
    std::vector<std::string> phases() const {
        std::vector<std::string> seen;
        for (const auto& record : progress) {
            if (seen.empty() || seen.back() != record["phase"]) {
                seen.push_back(record["phase"]);
            }
        }
        return seen;
    }
};

inline PageRun invoke(TestBridgeApp& app, const std::string& command, const nlohmann::json& args) {
    BridgeClient client(app.port(), app.origin());
    EXPECT_TRUE(client.open());
    client.send({{"type", "hello"}, {"token", app.bridge()["token"]}, {"label", "main"}});
    EXPECT_TRUE(client.receive().message) << app.output();
    client.send({{"type", "invoke"}, {"id", 1}, {"cmd", command}, {"args", args}});
    PageRun run;
    for (;;) {
        const auto got = client.receive(900s);
        if (!got.message) {
            ADD_FAILURE() << "no answer to " << command;
            return run;
        }
        const nlohmann::json& message = *got.message;
        if (message.value("event", "") == "artifact-download-progress") {
            run.progress.push_back(message["payload"]);
        }
        if (message["type"] == "result" && message["id"] == 1) {
            run.result = message;
            return run;
        }
    }
}

// The names in the model folder.
inline std::vector<std::string> model_folder(const std::filesystem::path& data_dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(data_dir / "models" / "stt", ignored)) {
        names.push_back(
            std::filesystem::relative(entry.path(), data_dir / "models" / "stt").string());
    }
    return names;
}

// The row downloaded through the page's command with the app started for the pages.
inline PageRun download_through_the_page(TempHome& home, const std::string& id) {
    TestBridgeApp pages(WIM_DAX_BINARY, home, home.root() / "bridge.json");
    EXPECT_TRUE(pages.ready()) << pages.output();
    if (!pages.ready()) {
        return {};
    }
    auto result = invoke(pages, "download_model", {{"modelId", id}});
    EXPECT_EQ(pages.quit(), 0) << pages.output();
    return result;
}

// The downloaded row chosen, in English, with the local API on `port` and no sounds.
inline void choose_with_local_api(const std::filesystem::path& data_dir, const std::string& model,
                                  std::uint16_t port, const std::string& token) {
    write_settings_store(data_dir, [&](nlohmann::json& s) {
        s["audio_feedback"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
        s["selected_model"] = model;
        s["selected_language"] = "en";
    });
}

// Each file fetched and checked, then the file made, with its bytes counted to the end.
inline void expect_fetched_and_made(const PageRun& run, std::ptrdiff_t files) {
    const auto phases = run.phases();
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), "preparing");
    EXPECT_EQ(std::ranges::count(phases, "verifying"), files);
    EXPECT_EQ((std::vector<std::string>(phases.end() - 2, phases.end())),
              (std::vector<std::string>{"converting", "complete"}));
    nlohmann::json made;
    for (const auto& record : run.progress) {
        if (record["phase"] == "converting") {
            made = record;
        }
    }
    EXPECT_GT(made["total_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(made["downloaded_bytes"], made["total_bytes"]);
}

}  // namespace wim_dax::test
