// The last words of a recording in the running program, with Whisper base on OpenAI's real
// weights: readings from pocketsphinx-testdata that end less than a second after their last word
// are heard whole through the local API's file route, the command-line client and a watched
// folder, as WAV and as MP3; and recordings just over one window long, whose short last window
// holds the end of their last word or only the silence after it, end with that word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "placed_whisper.h"
#include "settings_store_file.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "watched_folder.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kReadings = "/usr/share/pocketsphinx/test/data/librivox/";

std::string reading(const char* id) {
    return kReadings + "sense_and_sensibility_01_austen_64kb-" + id + ".wav";
}

struct Recording {
    const char* name;
    // sox's arguments after `sox`, with {} for the file it makes.
    std::vector<std::string> sox;
    const char* words;
};

constexpr const char* kMoreRespectable =
    "had he married a more amiable woman he might have been made still more respectable than he "
    "was";

// 0920 as Debian ships it ends 0.27 s after "was", and whisper.cpp's decoder stops at the
// timestamp before "he was", as it does with the reading cut 0.3 s after it; the others are cut
// 0.1 to 0.9 s after their last word (sox pads with silence past the reading's end).
std::vector<Recording> recordings() {
    return {
        {"0920", {reading("0920"), "{}"}, kMoreRespectable},
        {"0920-cut-0.3", {reading("0920"), "{}", "pad", "0", "0.03"}, kMoreRespectable},
        {"0890-cut-0.1",
         {reading("0890"), "{}", "trim", "0", "5.15"},
         "unless to be rather cold hearted and rather selfish is to be ill disposed"},
        {"0880-cut-0.5",
         {reading("0880"), "{}", "trim", "0", "2.91", "pad", "0", "0.5"},
         "he was not an ill disposed young man"},
        {"0930-cut-0.9",
         {reading("0930"), "{}", "trim", "0", "3.02", "pad", "0", "0.9"},
         "he might even have been made amiable himself"},
    };
}

bool make(const Recording& recording, const fs::path& out) {
    std::vector<std::string> command{"sox"};
    for (const auto& arg : recording.sox) {
        command.push_back(arg == "{}" ? out.string() : arg);
    }
    return test::run_process(command).exit_code == 0;
}

bool make_mp3(const fs::path& wav, const fs::path& mp3) {
    return test::run_process(
               {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.string(), mp3.string()})
               .exit_code == 0;
}

// Whisper base placed and selected, the local API on, and one watched folder.
class FileTailBinary : public test::LocalApiBinary {
protected:
    void SetUp() override {
        test::LocalApiBinary::SetUp();
        if (IsSkipped())
            return;
        if (!fs::exists(reading("0920")))
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        home.home.set_env("WIM_DAX_LOG", "info,watch_folders=debug");
        ASSERT_NO_FATAL_FAILURE(test::place_model(home.data_dir(), "base"));
        test::write_settings_store(home.data_dir(), [&](Json& s) {
            test::select_whisper(s, "base");
            s["audio_feedback"] = false;
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
            s["watch_folders"] = test::text_watch_folder(watched);
        });
        fs::create_directories(watched);
        fs::create_directories(made);
        for (const auto& recording : recordings()) {
            ASSERT_TRUE(make(recording, made / (std::string(recording.name) + ".wav")))
                << recording.name;
        }
    }

    fs::path watched = home.home.root() / "Recordings";
    fs::path made = home.home.root() / "made";
};

TEST_F(FileTailBinary, EveryWordOfAFileIsHeardOnEveryPath) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test::wait_for_settled_watches(*app, 30s)) << app->output();
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);
    const auto heard = [](const std::string& text) {
        return cli::regression::normalize_for_match(text);
    };
    for (const auto& recording : recordings()) {
        SCOPED_TRACE(recording.name);
        const fs::path wav = made / (std::string(recording.name) + ".wav");
        const auto [status, body] =
            api.post("/v1/audio/transcribe-file", Json{{"path", wav.string()}}.dump());
        ASSERT_EQ(status, 200) << body;
        EXPECT_EQ(heard(Json::parse(body)["text"].get<std::string>()), recording.words)
            << "the local API's file route";

        const auto client = test::run_process_split({WIM_DAX_BINARY, "transcribe", wav.string()});
        EXPECT_EQ(client.exit_code, 0) << client.err;
        EXPECT_EQ(heard(client.out), recording.words) << "the command-line client";

        fs::rename(wav, watched / wav.filename());
        const fs::path transcript = watched / (std::string(recording.name) + ".txt");
        ASSERT_TRUE(test::wait_for_file(transcript, 300s)) << app->output();
        EXPECT_EQ(heard(test::read_file(transcript)), recording.words) << "the watched folder";
    }

    const fs::path mp3 = made / "0920.mp3";
    ASSERT_TRUE(make_mp3(reading("0920"), mp3));
    const auto [status, body] =
        api.post("/v1/audio/transcribe-file", Json{{"path", mp3.string()}}.dump());
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(heard(Json::parse(body)["text"].get<std::string>()), kMoreRespectable) << "MP3";
    const auto client = test::run_process_split({WIM_DAX_BINARY, "transcribe", mp3.string()});
    EXPECT_EQ(client.exit_code, 0) << client.err;
    EXPECT_EQ(heard(client.out), kMoreRespectable) << "MP3 through the command-line client";
    fs::create_directories(watched / "phone");
    fs::rename(mp3, watched / "phone" / "0920.mp3");
    ASSERT_TRUE(test::wait_for_file(watched / "phone" / "0920.txt", 300s)) << app->output();
    EXPECT_EQ(heard(test::read_file(watched / "phone" / "0920.txt")), kMoreRespectable)
        << "MP3 in the watched folder";
    stop();
}

// Readings after JFK's sentence, the last of them placed so that its last word ("disposed", which
// ends 5.05 s into 0890) ends `past_window` seconds after the first 30 s window, and the file
// `cut` seconds after that word: the short last window holds the end of the word, or only the
// silence after it, where Whisper likes to hear "Thank you." or "Please subscribe".
struct CutPoint {
    double past_window;
    double cut;
};

constexpr double kWindowSeconds = 30.0;
constexpr double kLastWordEnd = 5.05;  // in 0890
constexpr const char* kLastWords = "rather selfish is to be ill disposed";

const std::vector<CutPoint> kCutPoints{
    {-0.2, 0.3}, {0.0, 0.1}, {0.0, 0.5}, {0.1, 0.3}, {0.1, 0.9},
    {0.2, 0.2},  {0.3, 0.4}, {0.3, 0.7}, {0.5, 0.3}, {0.6, 0.1},
};

class FileTailNoInvention : public FileTailBinary {
protected:
    // The recording of `point`, made with sox from the readings and JFK's sentence.
    fs::path make_cut(const CutPoint& point) {
        const auto name = fmt::format("past-{:.1f}-cut-{:.1f}", point.past_window, point.cut);
        const fs::path lead = made / (name + "-lead.wav");
        const fs::path tail = made / (name + "-tail.wav");
        const fs::path out = made / (name + ".wav");
        const auto run = [](std::vector<std::string> command) {
            return test::run_process(command).exit_code == 0;
        };
        if (!run({"sox", test::jfk_recording().string(), reading("0870"), reading("0920"),
                  lead.string()})) {
            return {};
        }
        const double gap =
            kWindowSeconds + point.past_window - kLastWordEnd - soxi_seconds(lead).value_or(0.0);
        if (gap < 0.1 ||
            !run({"sox", reading("0890"), tail.string(), "pad", fmt::format("{:.3f}", gap), "1",
                  "trim", "0", fmt::format("{:.3f}", gap + kLastWordEnd + point.cut)}) ||
            !run({"sox", lead.string(), tail.string(), out.string()})) {
            return {};
        }
        return out;
    }

    static std::optional<double> soxi_seconds(const fs::path& file) {
        const auto soxi = test::run_process_split({"soxi", "-D", file.string()});
        if (soxi.exit_code != 0) {
            return std::nullopt;
        }
        return std::stod(soxi.out);
    }
};

// No text after the last spoken word, nor a segment of no length, and that word kept.
TEST_F(FileTailNoInvention, ARecordingCutAfterItsLastWordEndsWithThatWord) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const auto& point : kCutPoints) {
        const fs::path wav = make_cut(point);
        ASSERT_FALSE(wav.empty()) << "sox could not make the recording";
        SCOPED_TRACE(wav.filename().string());
        const auto [status, body] =
            api.post("/v1/audio/transcribe-file", Json{{"path", wav.string()}}.dump());
        ASSERT_EQ(status, 200) << body;
        const auto reply = Json::parse(body);
        const auto text = cli::regression::normalize_for_match(reply["text"].get<std::string>());
        EXPECT_TRUE(text.ends_with(kLastWords)) << text;
        const auto& segments = reply["segments"];
        ASSERT_FALSE(segments.empty()) << body;
        for (const auto& segment : segments) {
            EXPECT_LT(segment["start_ms"].get<int64_t>(), segment["end_ms"].get<int64_t>())
                << segment.dump();
        }
        const auto last =
            cli::regression::normalize_for_match(segments.back()["text"].get<std::string>());
        EXPECT_TRUE(last.ends_with("disposed")) << segments.back().dump();
    }
    stop();
}

using SubtitleSegments = FileTailBinary;

// Seconds from "00:01:02,345".
double srt_seconds(const std::string& stamp) {
    return std::stoi(stamp.substr(0, 2)) * 3600.0 + std::stoi(stamp.substr(3, 2)) * 60.0 +
           std::stoi(stamp.substr(6, 2)) + std::stoi(stamp.substr(9, 3)) / 1000.0;
}

// Two readings parted by 17 s of room tone, as a long pause in a talk: Whisper's timestamps take
// in most of each silence, and a subtitle would stay up over it. Each line shows while its words
// are spoken, and the lines hold every word.
TEST_F(SubtitleSegments, EndWhereTheWordsEnd) {
    const fs::path tone = made / "room-tone.wav";
    ASSERT_EQ(test::run_process({"sox", "-R", "-n", "-r", "16000", "-c", "1", tone.string(),
                                 "synth", "17", "whitenoise", "vol", "0.002"})
                  .exit_code,
              0);
    const fs::path talk = made / "talk.wav";
    ASSERT_EQ(test::run_process({"sox", reading("0870"), tone.string(), reading("0880"),
                                 tone.string(), reading("0870"), talk.string()})
                  .exit_code,
              0);
    // The readings' own times, in seconds: 0870 lasts 7.1 s and 0880 2.99 s.
    const std::vector<std::pair<double, double>> silences{{7.1, 24.1}, {27.09, 44.09}};
    ASSERT_NO_FATAL_FAILURE(start());
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);
    const auto srt =
        test::run_process_split({WIM_DAX_BINARY, "transcribe", talk.string(), "--format", "srt"});
    ASSERT_EQ(srt.exit_code, 0) << srt.err;

    std::istringstream lines(srt.out);
    std::string line;
    std::string words;
    std::size_t cues = 0;
    while (std::getline(lines, line)) {
        const auto arrow = line.find(" --> ");
        if (arrow == std::string::npos) {
            if (!line.empty() && !std::isdigit(static_cast<unsigned char>(line[0])))
                words += " " + line;
            continue;
        }
        ++cues;
        const double from = srt_seconds(line.substr(0, 12));
        const double to = srt_seconds(line.substr(arrow + 5, 12));
        for (const auto& [quiet_from, quiet_to] : silences) {
            const double over = std::min(to, quiet_to) - std::max(from, quiet_from);
            EXPECT_LT(over, 1.0) << line << " stays up over the silence from " << quiet_from
                                 << " s to " << quiet_to << " s\n"
                                 << srt.out;
        }
    }
    EXPECT_GE(cues, 3u) << srt.out;
    const auto heard = cli::regression::normalize_for_match(words);
    EXPECT_NE(heard.find("he was not an ill disposed young man"), std::string::npos) << srt.out;
    EXPECT_NE(heard.rfind("in his power to do for them"), heard.find("in his power to do for them"))
        << srt.out;
    stop();
}

}  // namespace
}  // namespace wim_dax::app
