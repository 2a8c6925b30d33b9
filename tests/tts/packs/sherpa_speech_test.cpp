// Speech output with an installed offline voice pack, from the request to the played file.
#include <signal.h>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/speech/speech_fixture.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SherpaSpeech : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so runtime already holds its path here. The
    // alan pack is the one pack installed, which is why a request that names no voice ends up with
    // it.
    SherpaSpeech() {
        test::install_sherpa_stand_in(runtime, "");
        test::install_placeholder_pack(*tts_packs_dir("tts-sherpa-en-gb-alan-medium"));
    }

    test::SpeechHarness harness{
        [](nlohmann::json& s) { s["selected_tts_provider_id"] = "sherpa_pack"; }};
    // Declared after harness, so the folder is resolved once the harness exists. Swapping the two
    // would resolve it too early.
    fs::path runtime = *sherpa_runtime_dir();
};

TEST_F(SherpaSpeech, AnInstalledPackSpeaksTheRequest) {
    ASSERT_TRUE(harness.manager()->speak({.text = "Good morning."}, "tts-command-speak"));
    const auto played = harness.app->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_GT(played[0].bytes, 44u);
    EXPECT_FALSE(fs::exists(played[0].path)) << "the played chunk is deleted";
    const auto call = test::last_sherpa_call(runtime);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->argv.back(), "Good morning.");
    // The model path in the recorded call shows which pack was used, which the played file alone
    // could not tell.
    EXPECT_NE(std::ranges::find(call->argv,
                                "--vits-model=" + (*tts_packs_dir("tts-sherpa-en-gb-alan-medium") /
                                                   "en_GB-alan-medium.onnx")
                                                      .string()),
              call->argv.end());
}

TEST_F(SherpaSpeech, StopEndsAHungRenderAndFreesThePlaybackThread) {
    test::install_sherpa_stand_in(runtime, "echo $$ > \"$record/pid\"; exec sleep 60");
    const auto manager = harness.manager();
    test::SpeakInBackground request(manager, {.text = "Never finished."});
    const auto pid_file = runtime / "pid";
    // Waits up to 500 x 10 ms = 5 s for the pid, so that the stop below hits a render that is
    // really running.
    for (int i = 0; i < 500 && test::read_file(pid_file).empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(test::read_file(pid_file).empty());
    const auto stopped = std::chrono::steady_clock::now();
    manager->stop_playback();
    (void)request.result();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s)
        << "a hang guard: the render sleeps 60 s";
    // Signal 0 only asks whether the process exists; -1 means that it is gone.
    EXPECT_EQ(::kill(std::stoi(test::read_file(pid_file)), 0), -1) << "the program still runs";
    EXPECT_TRUE(harness.app->played().empty());

    test::install_sherpa_stand_in(runtime, "");
    EXPECT_TRUE(manager->speak({.text = "Next."}, "tts-command-speak")) << "the queue is free";
}

}  // namespace
}  // namespace wim_dax::tts
