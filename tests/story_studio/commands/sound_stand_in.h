#pragma once

// A Stable Audio 3 runtime of the test's own in the data folder, with the weights of the
// effects model, whose generator script is a small Python program.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/storage/storage_paths.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio::test {

// Writes a 44.1 kHz sine of --seconds (after two seconds for "slow"), or sleeps for "sleep",
// fails for "fail", or writes nothing. For "late" it ends after writing, but leaves a holder of
// its output pipes behind until the test creates `late-release` in the runtime folder, so the
// generator is still waiting on the child's output after the child has ended.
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
if a.prompt.startswith("late"):
    import subprocess
    subprocess.Popen(["/bin/sh", "-c", "while [ ! -e late-release ]; do sleep 0.02; done"])
)";

inline std::filesystem::path sound_stand_in_dir() {
    return *core::creative_audio_models_dir() / "runtime" / "stable-audio-3-mlx";
}

inline void install_sound_stand_in() {
    namespace fs = std::filesystem;
    const fs::path runtime = sound_stand_in_dir();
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

// Waits up to `limit` until some process's command line holds every one of `parts` (or, with
// `wanted` false, until none does); a limit of 0 looks once. An ended child that is not yet
// reaped has an empty command line, so it counts as gone.
inline bool wait_for_process(std::initializer_list<std::string_view> parts, bool wanted,
                             std::chrono::milliseconds limit) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        bool found = false;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
            const std::string cmdline = wim_dax::test::read_file(entry.path() / "cmdline");
            found = !cmdline.empty() && std::ranges::all_of(parts, [&](std::string_view part) {
                return cmdline.find(part) != std::string::npos;
            });
            if (found) {
                break;
            }
        }
        if (found == wanted) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Waits until the stand-in runs for a prompt that holds `prompt`.
inline bool child_running(const std::string& prompt,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_for_process({"sa3_mlx.py", prompt}, true, limit);
}

inline bool child_gone(const std::string& prompt,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_for_process({"sa3_mlx.py", prompt}, false, limit);
}

inline bool late_holder_running(bool wanted = true,
                                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_for_process({"late-release"}, wanted, limit);
}

}  // namespace wim_dax::story_studio::test
