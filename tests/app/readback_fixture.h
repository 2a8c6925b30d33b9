#pragma once

// A signalled dictation of the recorded voice that the running program reads back, and what
// the sink's monitor heard of the read-back.

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"

namespace wim_dax::test {

// Pocketsphinx recognises, nothing is pasted, and the result is read back by `provider`.
inline void write_readback_settings(const std::filesystem::path& data_dir,
                                    std::string_view provider) {
    write_settings_store(data_dir, [&](nlohmann::json& s) {
        offline_dictation(s);
        s["paste_method"] = "none";
        s["tts_enabled"] = true;
        s["tts_auto_readback_mode"] = "after_output";
        s["selected_tts_provider_id"] = std::string(provider);
        s["tts_volume"] = 1.0;
    });
}

// Dictates "go forward ten meters" and records the sink's monitor into `heard` from the end of
// the dictation until three seconds after `speaking` was logged.
inline void dictate_and_hear(BackgroundProcess& app, std::string_view speaking,
                             const std::filesystem::path& heard) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(app.wait_for_output(kAppStartedLine, 120s)) << app.output();
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", 60s)) << app.output();
    const auto played = play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    app.send_signal(SIGUSR2);
    // Only what plays after the dictation: the voice went into the sink before.
    BackgroundProcess monitor({"parecord", "--device=test.monitor", "--rate=16000", "--channels=1",
                               "--file-format=wav", heard.string()});
    ASSERT_TRUE(app.wait_for_output(speaking, 30s)) << app.output();
    std::this_thread::sleep_for(3s);  // "go forward ten meters" at 180 words a minute
    monitor.send_signal(SIGINT);
    ASSERT_TRUE(monitor.wait(30s));
}

}  // namespace wim_dax::test
