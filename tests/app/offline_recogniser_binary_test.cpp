// The offline recogniser of the running program against the command-line recogniser of the same
// library and model (Debian's pocketsphinx_continuous): recorded speech through /v1/transcribe
// on a fresh home must come out with no more word errors than that program makes on the file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const fs::path kTestData = "/usr/share/pocketsphinx/test/data";
constexpr const char* kCommandLineRecogniser = "/usr/bin/pocketsphinx_continuous";
constexpr const char* kJfkText =
    "and so my fellow americans ask not what your country can do for you ask what you can do "
    "for your country";
constexpr const char* kFoxText = "the quick brown fox jumps over the lazy dog";

// One file to recognise, with the words spoken in it that both recognisers are scored against.
struct Recording {
    std::string name;
    fs::path wav;
    std::string text;
};

// The readings of a pocketsphinx-testdata transcription file: "<s> words </s> (file)".
std::vector<Recording> transcribed(const fs::path& folder, const std::string& transcription) {
    // A transcription file that cannot be opened gives no lines and so an empty list, which the
    // count of recordings in the test then catches.
    std::ifstream lines(folder / transcription);
    // "<s> go forward </s> (rec-01)" gives the text "go forward" and the name "rec-01". The lazy
    // group leaves the blanks before "</s>" out of the text; a line of another form is skipped.
    const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\(([\w-]+)\))");
    std::vector<Recording> recordings;
    for (std::string text; std::getline(lines, text);) {
        if (std::smatch m; std::regex_search(text, m, line)) {
            recordings.push_back({m[2].str(), folder / (m[2].str() + ".wav"), m[1].str()});
        }
    }
    return recordings;
}

struct Heard {
    std::string text;
    double seconds = 0;
};

// Starts a new process for each file, so the time includes loading the model, which the running
// program does only once.
Heard command_line_recogniser(const fs::path& wav) {
    const auto started = Clock::now();
    const auto run = test::run_process_split({kCommandLineRecogniser, "-infile", wav.string()});
    const std::chrono::duration<double> took = Clock::now() - started;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return {run.out, took.count()};
}

// SetUp only writes the settings; each test calls start() itself, so the store is in place before
// the program first reads it.
struct OfflineRecogniserBinary : test::LocalApiBinary {
    // A fresh home with nothing set but the local API.
    void SetUp() override {
        if (!home.pulse->ready())
            GTEST_SKIP() << home.pulse->failure();
        // Both packages are checked, as the reference program and the recordings are installed
        // separately.
        if (!fs::exists(kCommandLineRecogniser) || !fs::exists(kTestData / "goforward.raw")) {
            GTEST_SKIP() << "pocketsphinx or pocketsphinx-testdata is not installed";
        }
        test::write_settings_store(home.data_dir(), [&](Json& s) {
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
        });
    }

    // The recorded "go forward ten meters" as a WAV file, with `pad` seconds of digital silence
    // before the voice.
    fs::path go_forward(const std::string& pad) {
        const auto wav = home.home.root() / ("goforward-" + pad + ".wav");
        // Raw samples have no header, so their rate, encoding, width and channel count must stand
        // before the input file; sox takes the WAV format from the output's name.
        const auto sox = test::run_process({"sox", "-t", "raw", "-r", "16000", "-e",
                                            "signed-integer", "-b", "16", "-c", "1",
                                            test::kGoForwardRecording, wav.string(), "pad", pad});
        EXPECT_EQ(sox.exit_code, 0) << sox.output;
        return wav;
    }

    // The file is read before the clock starts, so the time covers only the request and its
    // answer.
    Heard ours(const fs::path& wav) {
        const std::string bytes = test::read_file(wav);
        const auto started = Clock::now();
        const auto [status, body] = api.transcribe(bytes);
        const std::chrono::duration<double> took = Clock::now() - started;
        EXPECT_EQ(status, 200) << body;
        // The body is parsed only on 200, as an error's body need not be JSON. After a failure the
        // text is empty and the caller goes on, the failure being already recorded.
        return {status == 200 ? Json::parse(body)["text"].get<std::string>() : "", took.count()};
    }
};

TEST_F(OfflineRecogniserBinary, HearsRecordedSpeechNoWorseThanTheLibrarysOwnRecogniser) {
    // A fatal assertion inside start() returns only from start(); without this wrapper the test
    // would go on without a running program.
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<Recording> recordings = {
        {"jfk", WIM_DAX_JFK_RECORDING, kJfkText},
        {"goforward", go_forward("0"), test::kGoForwardText},
        {"espeak-fox", test::speech_file(kFoxText), kFoxText},
    };
    for (const auto& folder :
         {std::pair{"librivox", "transcription"}, std::pair{"cards", "cards.transcription"}}) {
        for (auto& recording : transcribed(kTestData / folder.first, folder.second)) {
            recordings.push_back(std::move(recording));
        }
    }
    // The three above and ten from the two pocketsphinx folders. Fatal, so that a missing
    // transcription cannot quietly shrink the comparison.
    ASSERT_EQ(recordings.size(), 13u);
    ours(recordings[1].wav);  // the model loads on first use, outside the times compared

    // The library's own recogniser hears the files meanwhile, which halves the test's time.
    auto references = std::async(std::launch::async, [&] {
        // Runs on another thread with `recordings` held by reference, so the list must not change
        // until get() has returned. Results keep the list's order, which pairs them by index
        // below.
        std::vector<Heard> heard;
        for (const auto& recording : recordings) {
            heard.push_back(command_line_recogniser(recording.wav));
        }
        return heard;
    });
    std::vector<Heard> ours_heard;
    for (const auto& recording : recordings) {
        ours_heard.push_back(ours(recording.wav));
    }
    const std::vector<Heard> theirs = references.get();

    std::cout << fmt::format("{:<44} {:>8} {:>8} {:>8} {:>8}\n", "recording", "our WER", "our s",
                             "CLI WER", "CLI s");
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const auto& recording = recordings[i];
        SCOPED_TRACE(recording.name);
        const Heard& heard = ours_heard[i];
        const Heard& reference = theirs[i];
        const float our_wer = cli::regression::word_error_rate(recording.text, heard.text);
        const float their_wer = cli::regression::word_error_rate(recording.text, reference.text);
        std::cout << fmt::format("{:<44} {:>8.2f} {:>8.2f} {:>8.2f} {:>8.2f}\n", recording.name,
                                 our_wer, heard.seconds, their_wer, reference.seconds);
        // Judged for each recording, so a good result on one cannot make up for a worse one on
        // another; a tie passes. The times are only printed, never checked.
        EXPECT_LE(our_wer, their_wer)
            << "ours: " << heard.text << "\nthe library's own: " << reference.text;
    }
    stop();
}

// Transcribes the same voice with and without 2.5 seconds of silence before it. If the decoder
// counted time only over the audio it keeps, the later phrase would be reported too early.
TEST_F(OfflineRecogniserBinary, PhrasesAfterASilenceTheDecoderDropsKeepTheirTimesInTheAudio) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto words = [&](const fs::path& wav) {
        const auto [status, body] = api.transcribe(test::read_file(wav));
        EXPECT_EQ(status, 200) << body;
        return status == 200 ? Json::parse(body)["segments"] : Json::array();
    };
    const Json plain = words(go_forward("0"));
    const Json late = words(go_forward("2.5"));
    // The recording is a single phrase, and equal counts make it valid to index both lists
    // together in the loop.
    ASSERT_EQ(plain.size(), 1u) << "one phrase: " << plain.dump();
    ASSERT_EQ(late.size(), plain.size()) << late.dump();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(plain[i].dump());
        EXPECT_EQ(late[i]["text"], plain[i]["text"]);
        // Within a few 10 ms frames: the decoder cuts the silence at frame edges of its own.
        for (const char* edge : {"start_ms", "end_ms"}) {
            // A phrase starting at 400 ms in the plain file must start between 2870 and 2930 ms in
            // the padded one.
            EXPECT_NEAR(late[i][edge].get<double>(), plain[i][edge].get<double>() + 2500, 30)
                << edge;
        }
    }
    stop();
}

TEST_F(OfflineRecogniserBinary, JfkComesOutInPhrasesAndItsSubtitlesHaveACueForEach) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto [status, body] = api.transcribe(test::read_file(WIM_DAX_JFK_RECORDING));
    ASSERT_EQ(status, 200) << body;
    const Json transcript = Json::parse(body);
    const Json& segments = transcript["segments"];
    // At least two, so the speech was cut at all; the upper bound of six and the blank required in
    // each text keep it from being cut into single words.
    ASSERT_GE(segments.size(), 2u) << "cut where the speaker pauses: " << body;
    EXPECT_LE(segments.size(), 6u) << body;
    std::string joined;
    std::uint64_t previous_end = 0;
    for (const Json& segment : segments) {
        SCOPED_TRACE(segment.dump());
        const auto text = segment["text"].get<std::string>();
        const auto start_ms = segment["start_ms"].get<std::uint64_t>();
        const auto end_ms = segment["end_ms"].get<std::uint64_t>();
        EXPECT_NE(text.find(' '), std::string::npos) << "a phrase, not a word";
        // Phrases come in order and may touch but not overlap; the first is compared with 0.
        EXPECT_LE(previous_end, start_ms);
        EXPECT_LT(start_ms, end_ms);
        EXPECT_LE(end_ms, 11000u) << "within the audio";
        previous_end = end_ms;
        joined += (joined.empty() ? "" : " ") + text;
    }
    // The phrases joined by single blanks are exactly the whole text, so no word is lost, repeated
    // or moved by the cutting.
    EXPECT_EQ(joined, transcript["text"].get<std::string>());

    // Hands the `transcribe` command the same port and token that SetUp put in the settings store.
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);
    const auto srt = test::run_process_split(
        {WIM_DAX_BINARY, "transcribe", WIM_DAX_JFK_RECORDING, "--format", "srt"});
    ASSERT_EQ(srt.exit_code, 0) << srt.err;
    std::size_t cues = 0;
    // An SRT cue has one " --> " between its start and end times, so counting the arrows counts
    // the cues.
    for (std::size_t at = srt.out.find(" --> "); at != std::string::npos;
         at = srt.out.find(" --> ", at + 1)) {
        ++cues;
    }
    EXPECT_EQ(cues, segments.size()) << srt.out;
    stop();
}

}  // namespace
}  // namespace wim_dax::app
