// Read-back through the running program: a signalled dictation of a recorded voice on a
// PulseAudio daemon of the test's own is recognised, delivered with the paste method "none"
// and then spoken by the system voice into the sink, where its monitor hears it.
#include <csignal>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The loudest sample of a 16-bit WAV file, as a fraction of full scale.
double wav_peak(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto data = bytes.find("data");
    if (data == std::string::npos)
        return 0.0;
    int peak = 0;
    for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + at, 2);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak / 32768.0;
}

TEST(SpeechReadbackBinary, ADictationIsSpokenBackIntoTheSink) {
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    home.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    test::PulseDaemon pulse(home);
    if (!pulse.ready())
        GTEST_SKIP() << pulse.failure();
    const fs::path data_dir = home.data_dir() / "com.tavrolin.wimdax";
    test::write_settings_store(data_dir, [](nlohmann::json& s) {
        s["selected_model"] = "apple-speech-analyzer";  // pocketsphinx behind the speech bridge
        s["selected_language"] = "en-US";
        s["audio_feedback"] = false;
        s["paste_method"] = "none";
        s["tts_enabled"] = true;
        s["tts_auto_readback_mode"] = "after_output";
        s["selected_tts_provider_id"] = "system_builtin";
        s["tts_volume"] = 1.0;
    });

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", 10s)) << app.output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    app.send_signal(SIGUSR2);

    // Only what plays after the dictation: the voice went into the sink before.
    const auto heard = home.root() / "heard.wav";
    test::BackgroundProcess monitor({"parecord", "--device=test.monitor", "--rate=16000",
                                     "--channels=1", "--file-format=wav", heard.string()});
    ASSERT_TRUE(app.wait_for_output("Speaking 1 chunk(s) with System engine", 30s)) << app.output();
    std::this_thread::sleep_for(3s);  // "go forward ten meters" at 180 words a minute
    monitor.send_signal(SIGINT);
    ASSERT_TRUE(monitor.wait(5s));
    EXPECT_NE(app.output().find("trigger Some(\"auto_readback_dictation\")"), std::string::npos)
        << app.output();
    EXPECT_EQ(app.output().find("Speech output failed"), std::string::npos) << app.output();
    EXPECT_GT(wav_peak(heard), 0.05) << app.output();
    EXPECT_TRUE(fs::is_empty(data_dir / "tts-cache"));  // the played file is gone

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(20s), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
