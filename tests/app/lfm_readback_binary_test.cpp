// Read-back through the LFM2.5 Audio runner: the running program unpacks the runner from the
// zip in the model store on first use, has it speak the recognised dictation, and plays what
// it wrote into the sink of the test's own PulseAudio daemon.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "../tts/engines/engine_stand_ins.h"
#include "../tts/packs/pack_fixture.h"
#include "readback_fixture.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/wav_peak.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Speaks the "-p" text into the "-o" file.
constexpr std::string_view kSpeak = R"(text=""
p=""
for a in "$@"; do [ "$p" = "-p" ] && text="$a"; p="$a"; done
espeak-ng -w "$out" "$text")";

// The order matters: the store and the settings are written before the program starts, the
// dictation triggers the unpacking, and the files on disk are examined only after the sound has
// been heard.
TEST(LfmReadbackBinary, ADictationIsSpokenBackThroughTheRunner) {
    test::DictationHome dictation;
    auto& home = dictation.home;
    // Without a working sound daemon there is nothing to speak into or listen to, so the test is
    // skipped and does not fail.
    if (!dictation.pulse->ready())
        GTEST_SKIP() << dictation.pulse->failure();
    const auto record = home.root() / "record";
    const auto temp = home.root() / "tmp";
    fs::create_directories(temp);
    // Set before the program is started, because a child process gets its environment at its
    // start.
    home.set_env("STAND_IN_RECORD", record.string());
    home.set_env("TMPDIR", temp.string());

    const auto store = dictation.data_dir() / "models" / "tts" / "store" / "lfm-audio-gguf";
    fs::create_directories(store);
    for (const auto* prefix : {"", "mmproj-", "vocoder-", "tokenizer-"}) {
        test::write_file(store / (std::string(prefix) + "LFM2.5-Audio-1.5B-Q4_0.gguf"), "GGUF");
    }
    // Written without execute bits, so only the program's own chmod makes it runnable.
    test::write_archive(store / "llama-liquid-audio-linux-x64.zip", "zip",
                        {{.name = "llama-liquid-audio-linux-x64/llama-liquid-audio-cli",
                          .data = test::stand_in_script("-o", kSpeak),
                          .mode = 0100644}});
    test::write_readback_settings(dictation.data_dir(), "lfm_audio_gguf");

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    const auto heard = home.root() / "heard.wav";
    // A fatal assertion inside the helper leaves only the helper, so the check after it is needed
    // to end the test too.
    test::dictate_and_hear(app, "Speaking 1 chunk(s) with LfmAudioGguf engine", heard);
    if (HasFatalFailure())
        return;

    const auto runner = store / "runner";
    // The archive keeps the runner inside a folder of its own. After unpacking, the runner lies
    // directly in "runner".
    EXPECT_FALSE(fs::exists(runner / "llama-liquid-audio-linux-x64")) << "wrapper kept";
    struct stat info {};
    ASSERT_EQ(::stat((runner / "llama-liquid-audio-cli").c_str(), &info), 0) << app.output();
    // The mask drops the file type bits and leaves the permissions, which were 0644 in the
    // archive.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    const auto call = test::read_stand_in_call(record);
    ASSERT_TRUE(call) << app.output();
    const auto gguf = [&](std::string prefix) {
        return (store / (prefix + "LFM2.5-Audio-1.5B-Q4_0.gguf")).string();
    };
    // Ten fixed arguments, then "-p" with the text and "-o" with the output path, make 14.
    ASSERT_EQ(call->argv.size(), 14u) << app.output();
    EXPECT_EQ(std::vector(call->argv.begin(), call->argv.begin() + 10),
              (std::vector<std::string>{"-m", gguf(""), "--mmproj", gguf("mmproj-"), "-mv",
                                        gguf("vocoder-"), "--tts-speaker-file", gguf("tokenizer-"),
                                        "-sys", "Perform TTS. Use the US female voice."}));
    EXPECT_EQ(call->argv[10], "-p");
    // The text is what the recogniser made of the dictation, so one telling word is looked for and
    // not the whole sentence.
    EXPECT_NE(call->argv[11].find("forward"), std::string::npos) << call->argv[11];
    EXPECT_EQ(call->argv[12], "-o");
    // The output path named a folder that existed while the runner wrote. It must be gone once the
    // sound has been played.
    EXPECT_FALSE(fs::exists(fs::path(call->argv[13]).parent_path())) << "working folder kept";
    EXPECT_EQ(app.output().find("Speech output failed"), std::string::npos) << app.output();
    // A peak above 0.05 tells speech from a silent recording.
    EXPECT_GT(test::wav_peak(heard), 0.05) << app.output();

    app.send_signal(SIGTERM);
    // An exit code of 0 shows that the program ended by itself after the signal.
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
