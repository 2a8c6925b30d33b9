#include "tts/packs/sherpa_render.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "support/file_mode.h"
#include "support/temp_home.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using test::last_sherpa_call;

// An unknown id throws, so a mistyped id ends the test with a message. The reference points into
// the table that sherpa_packs() hands out and is not a copy.
const SherpaPackDefinition& pack_row(std::string_view id) {
    for (const auto& pack : sherpa_packs()) {
        if (pack.id == id) {
            return pack;
        }
    }
    throw std::logic_error("no such pack");
}

class SherpaRender : public ::testing::Test {
protected:
    fs::path runtime() const { return home.root() / "runtime"; }
    fs::path scratch() const { return home.runtime_dir(); }
    // The pack folder is named but not created, and the manifest comes straight from the table
    // row, so these tests read no manifest file.
    PreparedSherpaPack prepared(std::string_view id) const {
        return {runtime(), home.root() / "pack", sherpa_manifest_from_definition(pack_row(id))};
    }
    // The throwing form of directory_iterator is used, so a missing scratch folder fails the test
    // instead of passing as an empty one.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(scratch())) {
            files.push_back(entry.path());
        }
        return files;
    }

    test::TempHome home;
    // Atomic because the hung-run test sets it from a second thread while the render is polling
    // it.
    std::atomic<bool> stop{false};
};

TEST_F(SherpaRender, PiperPackPassesItsArgumentsInOrderWithTheRuntimeLibraries) {
    test::install_sherpa_stand_in(runtime());
    const auto pack = prepared("tts-sherpa-en-us-amy-medium");
    // Held in scope across the render, so the 0600 check below sees the mode the file gets under
    // this umask and not under the one the test run inherited.
    const test::OpenUmask umask;
    const auto wav = render_sherpa_wav("Hello there.", pack, stop, 1.0f);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_TRUE(wav->filename().string().starts_with("wim-dax-sherpa-"));
    EXPECT_EQ(wav->parent_path(), scratch());
    EXPECT_EQ(test::file_mode(*wav), 0600u) << "the spoken text is the user's";
    EXPECT_GT(fs::file_size(*wav), 44u);
    const auto call = last_sherpa_call(runtime());
    ASSERT_TRUE(call);
    const auto dir = pack.pack_dir.string();
    // The whole vector is compared, so an extra, missing or moved argument fails. The text stays
    // one argument although it contains a space.
    EXPECT_EQ(call->argv, (std::vector<std::string>{
                              "--output-filename=" + wav->string(), "--num-threads=2",
                              "--vits-model=" + dir + "/en_US-amy-medium.onnx",
                              "--vits-tokens=" + dir + "/tokens.txt", "--vits-length-scale=1.000",
                              "--vits-data-dir=" + dir + "/espeak-ng-data", "--", "Hello there."}));
    EXPECT_EQ(call->library_path, (runtime() / "lib").string());
}

TEST_F(SherpaRender, MeloPackPassesItsLexiconAndTheFourRuleFstsInOrder) {
    test::install_sherpa_stand_in(runtime());
    const auto pack = prepared("tts-sherpa-zh-cn-melo");
    ASSERT_TRUE(render_sherpa_wav("你好", pack, stop, 1.0f));
    const auto call = last_sherpa_call(runtime());
    ASSERT_TRUE(call);
    const auto dir = pack.pack_dir.string();
    // The first four arguments (output, threads, model, tokens) are covered by the Piper test. The
    // rest shows a lexicon in place of the data folder, and the four rule files joined by commas
    // into a single argument.
    const std::vector<std::string> tail(call->argv.begin() + 4, call->argv.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "--vits-length-scale=1.000", "--vits-lexicon=" + dir + "/lexicon.txt",
                        "--tts-rule-fsts=" + dir + "/date.fst," + dir + "/number.fst," + dir +
                            "/phone.fst," + dir + "/new_heteronym.fst",
                        "--", "你好"}));
}

TEST_F(SherpaRender, LengthScaleIsTheClampedInverseTempo) {
    // The scale is 1 / tempo with three decimals, so 1.25 gives 0.800. Tempo 3.0 would give 0.333
    // but is held at 0.500, and 0.25 would give 4 but is held at 2.000.
    const struct {
        float tempo;
        std::string_view scale;
    } cases[] = {{3.0f, "0.500"},  {2.0f, "0.500"}, {0.25f, "2.000"},
                 {1.25f, "0.800"}, {1.0f, "1.000"}, {0.5f, "2.000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(sherpa_length_scale(c.tempo), c.scale) << c.tempo;
    }
}

TEST_F(SherpaRender, TextWithLeadingHyphensIsSpokenNotReadAsAnOption) {
    test::install_sherpa_stand_in(runtime());
    ASSERT_TRUE(render_sherpa_wav("--help me", prepared("tts-sherpa-en-us-amy-medium"), stop, 1));
    const auto call = last_sherpa_call(runtime());
    ASSERT_TRUE(call);
    ASSERT_GE(call->argv.size(), 2u);
    // The separator must come directly before the text; without it "--help me" would be parsed as
    // an option.
    EXPECT_EQ(call->argv[call->argv.size() - 2], "--");
    EXPECT_EQ(call->argv.back(), "--help me");
}

TEST_F(SherpaRender, FailedRunsReportWhatTheProgramSaid) {
    const struct {
        std::string_view name;
        std::string_view behaviour;
        std::string_view error;
    } cases[] = {
        {"stderr first", "echo ' out text '; echo ' model broken ' >&2; exit 3",
         "Sherpa-ONNX TTS failed: model broken"},
        {"stdout only", "echo 'only stdout'; exit 1", "Sherpa-ONNX TTS failed: only stdout"},
        {"silent", "exit 1", "Sherpa-ONNX TTS failed without a detailed error."},
    };
    for (const auto& c : cases) {
        test::install_sherpa_stand_in(runtime(), c.behaviour);
        const auto wav = render_sherpa_wav("x", prepared("tts-sherpa-en-us-amy-medium"), stop, 1);
        ASSERT_FALSE(wav) << c.name;
        EXPECT_EQ(wav.error(), c.error) << c.name;
    }
}

TEST_F(SherpaRender, MissingProgramFailsToRun) {
    const auto wav = render_sherpa_wav("x", prepared("tts-sherpa-en-us-amy-medium"), stop, 1);
    ASSERT_FALSE(wav);
    EXPECT_TRUE(wav.error().starts_with("Failed to run Sherpa-ONNX TTS: ")) << wav.error();
}

TEST_F(SherpaRender, StopBeforeTheRunStartsNothing) {
    test::install_sherpa_stand_in(runtime());
    stop = true;
    const auto wav = render_sherpa_wav("x", prepared("tts-sherpa-en-us-amy-medium"), stop, 1);
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error(), "Story rendering was cancelled.");
    // The missing record shows that the program was not started at all, which the error text alone
    // would not prove.
    EXPECT_FALSE(last_sherpa_call(runtime()));
}

TEST_F(SherpaRender, StopDuringAHungRunKillsItPromptlyAndRemovesItsOutput) {
    // The exec replaces the shell with sleep under the same pid, so the recorded pid is that of
    // the process which has to die.
    test::install_sherpa_stand_in(runtime(), "echo $$ > \"$record/pid\"; exec sleep 60");
    const auto pid_file = runtime() / "pid";
    std::chrono::steady_clock::time_point stopped_at;
    // Waiting for the pid file makes the stop arrive while the program is running and not before
    // it starts, which the previous test covers.
    std::thread stopper([&] {
        while (test::read_file(pid_file).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped_at = std::chrono::steady_clock::now();
        stop = true;
    });
    const auto wav = render_sherpa_wav("x", prepared("tts-sherpa-en-us-amy-medium"), stop, 1);
    const auto answered = std::chrono::steady_clock::now();
    // The join comes before stopped_at is read, since the other thread writes it, and before the
    // first ASSERT, since leaving the test with a joinable thread would terminate the process.
    stopper.join();
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error(), "Story rendering was cancelled.");
    EXPECT_LT(answered - stopped_at, std::chrono::seconds(3))
        << "a hang guard: the run sleeps 60 s";
    const pid_t pid = std::stoi(test::read_file(pid_file));
    // Signal 0 delivers nothing and just probes for the pid. A killed child that nobody has waited
    // for would still answer, so -1 also shows that it was reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "the program still runs";
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace wim_dax::tts
