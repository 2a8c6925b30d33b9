// Compressed recordings far longer than the WAV frame limit, handed to the running program by
// path, by upload and through a watch folder: each is refused with the WAV reader's sentence,
// ffmpeg is stopped, and the program never holds the hours of samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_api_fixture.h"
#include "settings_store_file.h"
#include "support/fixture_cache.h"
#include "support/process.h"
#include "watched_folder.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Silence from ffmpeg's null source, kept in the fixture cache: a few megabytes for hours. A
// file written through a pipe cannot have its length filled in afterwards.
fs::path silence(std::string_view key, const std::string& encoding, bool through_pipe = false) {
    return test::cached_fixture("audio", key, "", [&](const fs::path& out) {
        const std::string command = "exec ffmpeg -nostdin -loglevel error -f lavfi " + encoding +
                                    (through_pipe ? " pipe:1 > \"$0\"" : " \"$0\"");
        const auto made = test::run_process({"sh", "-c", command, out.string()});
        ASSERT_EQ(made.exit_code, 0) << made.output;
    });
}

struct LongFile {
    std::string name;
    fs::path cached;
    // The refusal after the file's own description.
    std::string refusal;
};

// Ten hours at 8 kHz declare 288,000,000 frames; the FLAC written to a pipe declares no length
// at all, so only the frames read can tell: at 192 kHz the limit is passed at 625 s.
std::vector<LongFile> long_files() {
    const std::string ten_hours = "-i anullsrc=r=8000:cl=mono -t 36000 ";
    const std::string declared = " declares 288000000 frames; the supported maximum is 120000000";
    return {
        {"ten-hours.ogg", silence("silence-10h-8k.ogg", ten_hours + "-c:a libvorbis -f ogg"),
         declared},
        {"ten-hours.flac", silence("silence-10h-8k.flac", ten_hours + "-c:a flac -f flac"),
         declared},
        {"undeclared-quarter-hour.flac",
         silence("silence-15m-192k-piped.flac",
                 "-i anullsrc=r=192000:cl=mono -t 900 -c:a flac -f flac", true),
         " exceeds the supported maximum of 120000000 mono frames"},
    };
}

// The most the process has held resident since it started, in MiB.
std::uint64_t peak_resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(6)) / 1024;
        }
    }
    return 0;
}

struct CompressedAudioLimits : test::LocalApiBinary {
    void SetUp() override {
        LocalApiBinary::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(watched);
        fs::permissions(watched, fs::perms::owner_all);
        test::write_settings_store(home.data_dir(), [&](Json& s) {
            test::offline_dictation(s);
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
            s["watch_folders"] = test::text_watch_folder(watched);
        });
        home.home.set_env("WIM_DAX_LOG", "info,watch_folders=debug");
        for (auto& file : files) {
            const fs::path copy = home.home.root() / file.name;
            fs::copy_file(file.cached, copy);
            file.cached = copy;
        }
    }

    fs::path watched = home.home.root() / "Recordings";
    std::vector<LongFile> files = long_files();
};

TEST_F(CompressedAudioLimits, EveryRouteRefusesTheHoursWithTheWavSentenceAndHoldsNoneOfThem) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::wait_for_settled_watches(*app, 60s)) << app->output();
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);

    for (const auto& file : files) {
        const auto [status, body] =
            api.post("/v1/audio/transcribe-file", Json{{"path", file.cached.string()}}.dump());
        EXPECT_EQ(status, 400) << file.name << ": " << body;
        EXPECT_EQ(Json::parse(body).value("error", ""),
                  "Audio file '" + file.cached.string() + "'" + file.refusal)
            << file.name;

        const auto client =
            test::run_process_split({WIM_DAX_BINARY, "transcribe", file.cached.string()});
        EXPECT_NE(client.exit_code, 0) << file.name;
        EXPECT_NE(
            client.err.find("could not decode WAV upload: Audio file 'upload'" + file.refusal),
            std::string::npos)
            << file.name << ": " << client.err;

        const fs::path dropped = watched / file.name;
        fs::copy_file(file.cached, home.home.root() / ("staged-" + file.name));
        fs::rename(home.home.root() / ("staged-" + file.name), dropped);
        const std::string failed = "watch-folders: '" + dropped.string() +
                                   "' failed: Audio file '" + dropped.string() + "'" + file.refusal;
        EXPECT_TRUE(app->wait_for_output(failed, 120s)) << file.name << "\n" << app->output();
        EXPECT_FALSE(fs::exists(dropped.parent_path() / (dropped.stem().string() + ".txt")))
            << file.name;
    }
    const auto peak = peak_resident_mib(app->pid());
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, 400u) << "the program's peak resident memory in MiB";
    std::cout << "peak resident memory of the program: " << peak << " MiB\n";
    stop();
}

}  // namespace
}  // namespace wim_dax::app
