// Read-back through the running program: a signalled dictation of a recorded voice on a
// PulseAudio daemon of the test's own is recognised, delivered with the paste method "none"
// and then spoken by the system voice into the sink, where its monitor hears it.
#include <csignal>

#include <gtest/gtest.h>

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

TEST(SpeechReadbackBinary, ADictationIsSpokenBackIntoTheSink) {
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    home.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    test::PulseDaemon pulse(home);
    if (!pulse.ready())
        GTEST_SKIP() << pulse.failure();
    const fs::path data_dir = home.data_dir() / "com.tavrolin.wimdax";
    test::write_readback_settings(data_dir, "system_builtin");

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    const auto heard = home.root() / "heard.wav";
    test::dictate_and_hear(app, "Speaking 1 chunk(s) with System engine", heard);
    if (HasFatalFailure())
        return;
    EXPECT_NE(app.output().find("trigger Some(\"auto_readback_dictation\")"), std::string::npos)
        << app.output();
    EXPECT_EQ(app.output().find("Speech output failed"), std::string::npos) << app.output();
    EXPECT_GT(test::wav_peak(heard), 0.05) << app.output();
    EXPECT_TRUE(fs::is_empty(data_dir / "tts-cache"));  // the played file is gone

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
