#pragma once

// A home for the audio-file jobs: TMPDIR inside it (so that leftover temporary files show),
// noisy speech made by espeak-ng and sox, and the stand-ins of the two outside engines: a
// Demucs runtime script that records its arguments and writes the vocal stem with ffmpeg,
// and a DeepFilterNet sidecar in python3.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/process.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::file_transcription::testing {

namespace fs = std::filesystem;

inline std::string sha256_hex_of(const fs::path& path) {
    const auto run = test::run_process({"sha256sum", path.string()});
    if (run.exit_code != 0) {
        throw std::runtime_error("sha256sum failed: " + run.output);
    }
    return run.output.substr(0, 64);
}

// The Demucs runtime as this build runs it: "$9" is the work folder given with -o, whose mode
// it records beside its arguments.
inline constexpr const char* kDemucsStandIn = R"(#!/bin/sh
printf '%s\n' "$@" > "$DEMUCS_ARGS_FILE"
stat -c '%a' "$9" > "$DEMUCS_ARGS_FILE.mode"
case "$DEMUCS_MODE" in
  fail) printf '\n\n  separation exploded\n\n' >&2; exit 1 ;;
  nothing) exit 0 ;;
esac
name=$(basename "$1")
stem="${name%.*}"
mkdir -p "$9/$stem"
exec ffmpeg -nostdin -loglevel error -y -i "file:$1" -ac 1 -ar 44100 "$9/$stem/vocals.wav"
)";

// Copies the input's frames, labelled with DF_OUT_RATE when set, and records the input rate.
inline constexpr const char* kDeepFilterNetStandIn = R"(import os, sys, wave
args = dict(zip(sys.argv[1::2], sys.argv[2::2]))
mode = os.environ.get("DF_MODE", "ok")
if mode == "fail":
    sys.stderr.write("\n  model exploded  \n")
    sys.exit(1)
if mode == "nothing":
    sys.exit(0)
with wave.open(args["--input"], "rb") as source:
    rate = source.getframerate()
    frames = source.readframes(source.getnframes())
    width = source.getsampwidth()
with open(os.environ["DF_RATE_FILE"], "w") as seen:
    seen.write(str(rate))
with open(os.environ["DF_FILES_FILE"], "w") as seen:
    for name in ("--input", "--output"):
        facts = os.stat(args[name])
        seen.write("%s %o\n" % (os.path.dirname(args[name]), facts.st_mode & 0o777))
with wave.open(args["--output"], "wb") as target:
    target.setnchannels(1)
    target.setsampwidth(width)
    target.setframerate(int(os.environ.get("DF_OUT_RATE", rate)))
    target.writeframes(b"" if mode == "empty" else frames)
)";

class AudioFilesHome : public ::testing::Test {
protected:
    AudioFilesHome() {
        fs::create_directories(tmp_dir());
        home_.set_env("TMPDIR", tmp_dir().string());
    }

    fs::path tmp_dir() const { return home_.root() / "tmp"; }
    fs::path work_dir() const { return home_.root() / "work"; }
    fs::path cleanup_dir() const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "audio-cleanup";
    }
    fs::path runtime_dir() const { return cleanup_dir() / "runtime"; }
    fs::path model_dir() const {
        return cleanup_dir() / "MLX" / "mlx-community" / "demucs-mlx-fp16";
    }

    // Whatever a job left in the temporary folder under its own prefix.
    // What the jobs left in either temporary folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const fs::path& dir : {tmp_dir(), home_.runtime_dir()}) {
            for (const auto& entry : fs::directory_iterator(dir)) {
                const auto name = entry.path().filename().string();
                if (name.starts_with("wim-dax-")) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }

    // Speech after a second of silence, with white noise over all of it, at `rate`.
    fs::path noisy_speech(const fs::path& target, int rate = 48000) {
        const auto speech = test::speech_file(
            "noise is what we want to remove from this recording",
            {.sample_rate = rate, .pad_before_seconds = 1.0, .pad_after_seconds = 0.3});
        const fs::path noise = target.parent_path() / (target.stem().string() + "-noise.wav");
        fs::create_directories(target.parent_path());
        test::run_or_throw(
            {"sox", speech.string(), noise.string(), "synth", "whitenoise", "vol", "0.1"});
        test::run_or_throw({"sox", "-m", speech.string(), noise.string(), target.string()});
        fs::remove(noise);
        return target;
    }

    fs::path speech_copy(const fs::path& target, int rate = 16000) {
        fs::create_directories(target.parent_path());
        fs::copy_file(test::speech_file("a short clean recording", {.sample_rate = rate}), target,
                      fs::copy_options::overwrite_existing);
        return target;
    }

    // A WAV with exactly `count` silent samples at `rate`.
    fs::path silence(const fs::path& target, int count, int rate) {
        fs::create_directories(target.parent_path());
        test::run_or_throw({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16",
                            target.string(), "trim", "0", std::to_string(count) + "s"});
        return target;
    }

    // The stand-in runtime and the few-byte library in place, their digests set, and the
    // model files present.
    void install_demucs_stand_in() {
        test::write_file(runtime_dir() / "demucs-mlx-swift", kDemucsStandIn);
        fs::permissions(runtime_dir() / "demucs-mlx-swift", fs::perms::owner_all);
        test::write_file(runtime_dir() / "mlx.metallib", "metal");
        home_.set_env("WIM_DAX_DEMUCS_RUNTIME_SHA256",
                      sha256_hex_of(runtime_dir() / "demucs-mlx-swift"));
        home_.set_env("WIM_DAX_DEMUCS_METALLIB_SHA256",
                      sha256_hex_of(runtime_dir() / "mlx.metallib"));
        test::write_file(model_dir() / "htdemucs.safetensors", "weights");
        test::write_file(model_dir() / "htdemucs_config.json", "{}");
        home_.set_env("DEMUCS_ARGS_FILE", (home_.root() / "demucs-args.txt").string());
    }

    void install_deepfilternet_stand_in() {
        test::write_file(home_.root() / "denoise_sidecar.py", kDeepFilterNetStandIn);
        home_.set_env("WIM_DAX_DENOISE_PYTHON", "/usr/bin/python3");
        home_.set_env("WIM_DAX_DENOISE_SIDECAR", (home_.root() / "denoise_sidecar.py").string());
        home_.set_env("DF_RATE_FILE", (home_.root() / "df-rate.txt").string());
        home_.set_env("DF_FILES_FILE", (home_.root() / "df-files.txt").string());
    }

    struct RefusedCase {
        std::string name;
        std::string input;
        std::optional<std::string> output;
        std::string error;
    };
    // The checks both jobs make before any engine runs, in their order; `same_file` is the
    // job's own text.
    std::vector<RefusedCase> refused_cases(const std::string& same_file) {
        const fs::path input = speech_copy(work_dir() / "in.wav");
        const fs::path empty = silence(work_dir() / "empty.wav", 0, 48000);
        test::write_file(work_dir() / "plain.txt", "not a folder");
        const std::string blocked = (work_dir() / "plain.txt" / "sub").string();
        const std::string gone = (work_dir() / "gone.m4a").string();
        return {
            {"missing input", gone, blocked + "/out.wav", "Audio file not found: " + gone},
            {"a folder", work_dir().string(), input.string(),
             "Audio file not found: " + work_dir().string()},
            {"output is input", input.string(), input.string(), same_file},
            {"with a dot part", input.string(), (work_dir() / "." / "in.wav").string(), same_file},
            {"doubled separators", input.string(), work_dir().string() + "//in.wav", same_file},
            {"folder cannot be made", input.string(), blocked + "/out.wav",
             "Failed to create output folder '" + blocked + "': Not a directory"},
            {"no samples", empty.string(), std::nullopt,
             "Audio file did not contain usable samples."},
        };
    }

    test::TempHome home_;
};

inline double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace wim_dax::file_transcription::testing
