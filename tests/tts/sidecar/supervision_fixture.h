#pragma once

// A home with the stand-in runtime as the `speech_runtime_path` runtime on a free port, and a
// supervisor that reads those settings.

#include <memory>

#include "settings/field/speech_runtime_path.h"
#include "settings/settings_copy.h"
#include "support/free_ports.h"
#include "support/temp_home.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts::sidecar::testing {

struct RuntimeHome {
    test::TempHome home;
    // Held while the test runs: a port only free a moment ago was taken by another test's
    // server now and then before the runtime bound it.
    test::HeldLoopbackPort held_port;
    std::uint16_t port = held_port.port();
    std::filesystem::path root = lay_out_stand_in_runtime(home.root() / "speech-runtime");
    std::filesystem::path record = home.root() / "record.json";
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;

    RuntimeHome() {
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(port));
        home.set_env("STAND_IN_RECORD", record.string());
        settings::field::speech_runtime_path(settings) = root.string();
    }

    std::unique_ptr<LocalSidecarManager> manager(stt::servers::Sleeper sleep) {
        return std::make_unique<LocalSidecarManager>(stt::SpeechBackend::SpeechRuntime,
                                                     std::move(sleep), reading(settings_copy));
    }
};

// Real pauses of a tenth: a start that succeeds has a few seconds.
inline stt::servers::Sleeper short_pauses() {
    return [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause / 10); };
}

}  // namespace wim_dax::tts::sidecar::testing
