// A long recording through File Transcription in the running program loses no sentence: blocks
// of real readings with known words, a second of silence after each block, as a talk or a
// dictated document has them, sent to the local API's file route. The built-in recogniser
// (Whisper Base) hears eleven minutes, whose window at 10:16 once began its text with the block
// after the one it held, so that a sentence and a card call (11 words) were lost; Parakeet V3,
// made by the program from NVIDIA's checkpoint, hears two and a half minutes, of which an
// encoder window that began inside speech once heard nothing for 74 words. Parakeet V3 also
// hears ten minutes of read prose spoken by a Piper voice, with pauses and 5-20 s silences, where
// its pieces of up to a minute once left a paragraph after a pause unheard (27 words in a run),
// and Whisper Base seven minutes of it, where it once lost a short sentence after a pause.
// No run of three or more known words may be missing; the word error rate is printed.
// For scripts/bench-long-file.sh, TIMED_WIM_DAX_BINARY names the program to run instead (the
// optimised build), LONG_FILE_SECONDS the recording's length, LONG_FILE_RECORDING "prose" has
// the blocks' tests hear the prose instead, and LONG_FILE_REPORT a folder that receives each
// run's readings, transcript, time and peak memory as JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_writer.h"
#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "models/hub_checkpoint_source.h"
#include "page_download.h"
#include "support/long_prose.h"
#include "support/long_reading.h"
#include "support/paced_client.h"
#include "support/parakeet_checkpoint.h"
#include "support/real_voice.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::size_t kLongestAllowedRun = 2;

std::string binary() {
    const char* timed = std::getenv("TIMED_WIM_DAX_BINARY");
    return timed != nullptr ? timed : WIM_DAX_BINARY;
}

double seconds_or(double seconds) {
    const char* asked = std::getenv("LONG_FILE_SECONDS");
    return asked != nullptr ? std::stod(asked) : seconds;
}

// The blocks, or the prose when LONG_FILE_RECORDING is "prose" (the benchmark's).
test::LongReading blocks_or_prose(double seconds) {
    const char* recording = std::getenv("LONG_FILE_RECORDING");
    return recording != nullptr && std::string_view(recording) == "prose"
               ? test::long_prose(seconds_or(seconds))
               : test::long_reading_in_blocks(seconds_or(seconds));
}

// The run as the benchmark's report reads it.
void write_report(const std::string& name, const test::LongReading& blocks,
                  const std::string& heard, double took, std::size_t peak) {
    const char* folder = std::getenv("LONG_FILE_REPORT");
    if (folder == nullptr) {
        return;
    }
    Json pieces = Json::array();
    for (const auto& piece : blocks.pieces) {
        pieces.push_back({{"start", piece.start}, {"end", piece.end}, {"text", piece.text}});
    }
    std::ofstream(fs::path(folder) / (name + ".json")) << Json{
        {"engine", name},
        {"pieces", pieces},
        {"heard", Json::parse(heard)},
        {"seconds", took},
        {"audio_seconds", static_cast<double>(blocks.samples.size()) / 16000},
        {"peak_mib",
         static_cast<double>(peak) / (1024.0 * 1024.0)}}.dump();
}

class LongFileEveryWord : public test::LocalApiBinary {
protected:
    // The recording as a WAV file, sent to the file route once the program listens.
    void hear(const test::LongReading& blocks, const std::string& engine) {
        const fs::path wav = home.home.root() / "blocks.wav";
        const auto written = audio_toolkit::write_wav_file(wav, blocks.samples, 16000);
        ASSERT_TRUE(written) << written.error();
        api.client.set_read_timeout(3600s);
        const auto began = std::chrono::steady_clock::now();
        const auto [status, body] =
            api.post("/v1/audio/transcribe-file", Json{{"path", wav.string()}}.dump());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        ASSERT_EQ(status, 200) << body << app->output();
        const auto text = Json::parse(body).at("text").get<std::string>();
        const auto run = test::longest_missing_run(blocks.text, text);
        std::cout << fmt::format(
            "{} on {:.0f} s of speech: WER {:.4f}, longest run of missing "
            "words {}\n",
            engine, static_cast<double>(blocks.samples.size()) / 16000,
            cli::regression::word_error_rate(blocks.text, text), run);
        EXPECT_LE(run, kLongestAllowedRun) << text;
        write_report(engine, blocks, body, took.count(),
                     test::peak_resident_bytes(std::to_string(app->pid())));
    }

    // The program with Parakeet V3 downloaded from a hub on 127.0.0.1 and chosen.
    void start_with_parakeet() {
        constexpr const char* kRow = "parakeet-tdt-0.6b-v3";
        hub_ = std::make_unique<test::PinnedHubServer>(
            models::hub_checkpoint_source(kRow)->checkpoint, test::parakeet_hub_files());
        home.home.set_env("WIM_DAX_HF_BASE_URL", hub_->base_url());
        const auto run = test::download_through_the_page(home.home, kRow);
        ASSERT_EQ(run.result["status"], "ok") << run.result.dump();
        test::choose_with_local_api(home.data_dir(), kRow, port, test::kLocalApiToken);
        ASSERT_NO_FATAL_FAILURE(start(binary()));
    }

private:
    std::unique_ptr<test::PinnedHubServer> hub_;
};

TEST_F(LongFileEveryWord, TheBuiltInWhisperBaseHearsElevenMinutesOfBlocks) {
    home.home.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
    ASSERT_NO_FATAL_FAILURE(start(binary()));
    ASSERT_NO_FATAL_FAILURE(hear(blocks_or_prose(660), "Built-in (Whisper Base)"));
    stop();
}

// Seven minutes of the prose, where a window that closed its text inside "Scrooge" once began
// the next after it and lost "Scrooge signed it.".
TEST_F(LongFileEveryWord, TheBuiltInWhisperBaseHearsSevenMinutesOfReadProse) {
    home.home.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
    ASSERT_NO_FATAL_FAILURE(start(binary()));
    ASSERT_NO_FATAL_FAILURE(
        hear(test::long_prose(seconds_or(400)), "Built-in (Whisper Base, prose)"));
    stop();
}

TEST_F(LongFileEveryWord, ParakeetV3HearsTwoAndAHalfMinutesOfBlocks) {
    ASSERT_NO_FATAL_FAILURE(start_with_parakeet());
    ASSERT_NO_FATAL_FAILURE(hear(blocks_or_prose(150), "Parakeet V3"));
    stop();
}

TEST_F(LongFileEveryWord, ParakeetV3HearsTenMinutesOfReadProse) {
    ASSERT_NO_FATAL_FAILURE(start_with_parakeet());
    ASSERT_NO_FATAL_FAILURE(hear(test::long_prose(seconds_or(600)), "Parakeet V3 (prose)"));
    stop();
}

}  // namespace
}  // namespace wim_dax::app
