#pragma once

// A Stable Audio 3 runtime of the test's own in the data folder, with the weights of the
// effects model, whose generator script is a small Python program.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/storage/storage_paths.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio::test {

// Writes a 44.1 kHz sine of --seconds (after two seconds for "slow"), or sleeps for "sleep",
// fails for "fail", or writes nothing.
inline constexpr const char* kSoundStandIn = R"(import argparse, math, struct, sys, time, wave
p = argparse.ArgumentParser()
for name in ("--prompt", "--dit", "--decoder", "--seconds", "--steps", "--cfg", "--seed", "--out"):
    p.add_argument(name)
a, _ = p.parse_known_args()
if a.prompt.startswith("sleep"):
    time.sleep(60)
if a.prompt.startswith("fail"):
    print("the model broke", file=sys.stderr); sys.exit(2)
if a.prompt.startswith("slow"):
    time.sleep(2)
if a.prompt.startswith("nothing"):
    sys.exit(0)
rate = 44100
with wave.open(a.out, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10)))
                           for i in range(rate * int(a.seconds))))
)";

inline void install_sound_stand_in() {
    namespace fs = std::filesystem;
    const fs::path runtime = *app::creative_audio_models_dir() / "runtime" / "stable-audio-3-mlx";
    fs::create_directories(runtime / ".venv/bin");
    fs::create_directories(runtime / "scripts");
    fs::create_directories(runtime / "models/mlx");
    wim_dax::test::write_file(runtime / ".venv/bin/python",
                              "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n");
    ::chmod((runtime / ".venv/bin/python").c_str(), 0755);
    wim_dax::test::write_file(runtime / "scripts/sa3_mlx.py", kSoundStandIn);
    wim_dax::test::write_file(runtime / "install.sh", "#!/bin/sh\n");
    for (const char* name :
         {"t5gemma_f16", "dit_sm-sfx_f16", "same_s_decoder_f32", "same_s_encoder_f32"}) {
        wim_dax::test::write_file(runtime / "models/mlx" / (std::string(name) + ".npz"), "");
    }
}

// Waits up to `limit` until the stand-in runs for a prompt that holds `prompt`; a limit of 0
// looks once.
inline bool child_running(const std::string& prompt,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
            const std::string cmdline = wim_dax::test::read_file(entry.path() / "cmdline");
            if (cmdline.find("sa3_mlx.py") != std::string::npos &&
                cmdline.find(prompt) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace wim_dax::story_studio::test
