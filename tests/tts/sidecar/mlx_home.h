#pragma once

// A home whose mlx-audio environment is built by the real environment step from a fake
// Python 3.11: its mlx-audio step installs the fixture package and its server is the stand-in,
// on a free port.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/temp_home.h"
#include "tts/sidecar/fake_mlx_python.h"
#include "tts/sidecar/sidecar_manager.h"
#include "tts/sidecar/stand_in_runtime.h"

namespace wim_dax::tts::sidecar::testing {

struct MlxHome {
    // Declared first because the paths below are built from it.
    test::TempHome home;
    std::uint16_t port = test::free_loopback_ports(1).at(0);
    // Has to equal the path the environment step works out for itself; here it is spelled out, not
    // asked for.
    std::filesystem::path venv = home.data_dir() / "com.tavrolin.wimdax" / "mlx-audio-venv";
    std::filesystem::path site = venv / "lib" / "python3.11" / "site-packages";
    std::filesystem::path record = home.root() / "mlx-record.jsonl";
    std::shared_ptr<test::EventRecorder> events = std::make_shared<test::EventRecorder>();

    MlxHome() {
        const auto python = home.root() / "bin" / "python3.11";
        test::write_fake_mlx_python(python, "3.11");
        home.set_env("WIM_DAX_MLX_AUDIO_PYTHON", python.string());
        home.set_env("FAKE_PYTHON_LOG", (home.root() / "python.log").string());
        home.set_env("FAKE_MLX_PACKAGE", WIM_DAX_MLX_AUDIO_PACKAGE);
        home.set_env("FAKE_MLX_SERVER", WIM_DAX_MLX_AUDIO_STAND_IN);
        home.set_env("WIM_DAX_MLX_AUDIO_URL", fmt::format("http://127.0.0.1:{}", port));
        home.set_env("STAND_IN_RECORD", record.string());
    }

    // The recorder is shared with the manager, so stages() sees the events of each manager made
    // from this home.
    LocalSidecarManager manager(stt::servers::Sleeper sleep) const {
        return LocalSidecarManager(stt::SpeechBackend::MlxAudio, std::move(sleep), {}, events);
    }
    std::shared_ptr<LocalSidecarManager> shared_manager(stt::servers::Sleeper sleep) const {
        return std::make_shared<LocalSidecarManager>(stt::SpeechBackend::MlxAudio, std::move(sleep),
                                                     SettingsSource{}, events);
    }
    // Creates the folders itself, so it works without a build. Existing text in both files is
    // replaced.
    void write_package(std::string_view utils, std::string_view server) const {
        std::filesystem::create_directories(site / "mlx_audio" / "stt");
        std::ofstream(site / "mlx_audio" / "stt" / "utils.py") << utils;
        std::ofstream(site / "mlx_audio" / "server.py") << server;
    }
    // The installed server as it came from upstream, before our patches.
    void unpatch_server() const {
        // Needs an installed package. Without overwrite_existing the copy would fail, as the
        // patched file is already there.
        std::filesystem::copy_file(
            std::filesystem::path(WIM_DAX_MLX_AUDIO_PACKAGE) / "mlx_audio" / "server.py",
            site / "mlx_audio" / "server.py", std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<nlohmann::json> starts() const {
        std::vector<nlohmann::json> lines;
        std::istringstream text(read_text(record));
        // One JSON object per line; a damaged line throws and so fails the test.
        for (std::string line; std::getline(text, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> found;
        for (const auto& payload : events->payloads("speech-backend-setup-progress")) {
            found.push_back(payload["stage"]);
        }
        return found;
    }
};

}  // namespace wim_dax::tts::sidecar::testing
