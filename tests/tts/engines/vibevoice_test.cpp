/*
 * Checks the VibeVoice engine's readiness and its rendering, with a small Python script in place
 * of the real bridge. The fixture builds a model folder and a runtime checkout that satisfy
 * vibevoice_requirements(), and points the settings at the checkout. Tests then remove pieces,
 * change the tuning or choose a behaviour for the script. Those that render resolve the assets
 * first, pass them to render_vibevoice(), and can read the bridge's record of its arguments,
 * folder and environment through bridge_call().
 */
#include "tts/engines/vibevoice.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../packs/pack_fixture.h"
#include "engine_stand_ins.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/settings_copy.h"
#include "support/file_mode.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "tts/engine_checks.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// One text covers several missing pieces: config.json, the weights, the voices folder and the
// bridge script all lead to it.
constexpr std::string_view kNotReady =
    "VibeVoice is not ready: need "
    "models/tts/store/vibevoice/{config.json,model.safetensors,preprocessor_config.json}, "
    "speech-runtime/vibevoice_bridge.py, vendor voice .pt presets, and `pip install -e "
    "speech-runtime/vendor/VibeVoice[streamingtts]`.";

// The bridge's own option parser, so that what reaches it is what the real script would read.
constexpr std::string_view kBridge = R"PY(import argparse, json, os, sys, time, wave
p = argparse.ArgumentParser()
for name in ("--model-path", "--voices-dir", "--text", "--output", "--speaker", "--cfg-scale"):
    p.add_argument(name)
a = p.parse_args()
record = os.environ["STAND_IN_RECORD"]
os.makedirs(record, exist_ok=True)
with open(os.path.join(record, "bridge.json"), "w") as f:
    json.dump({"argv": sys.argv[1:], "text": a.text, "cwd": os.getcwd(), "pid": os.getpid(),
               "watermark": os.environ.get("PYTORCH_MPS_HIGH_WATERMARK_RATIO"),
               "unbuffered": os.environ.get("PYTHONUNBUFFERED")}, f)
mode = os.environ.get("STAND_IN_BEHAVIOUR", "")
if mode == "sleep":
    time.sleep(60)
if mode == "exit2":
    sys.exit(2)
if mode == "stderr5000":
    sys.stderr.write("e" * 4000 + "f" * 1000)
    sys.exit(1)
if mode == "nooutput":
    sys.exit(0)
with wave.open(a.output, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(24000); w.writeframes(b"\0\0" * 240)
)PY";

class VibeVoiceRender : public ::testing::Test {
protected:
    void SetUp() override {
        home_.set_env("TMPDIR", temp_.string());
        home_.set_env("STAND_IN_RECORD", record_.string());
        fs::create_directories(temp_);
        fs::create_directories(checkout_ / ".venv" / "bin");
        std::error_code exists;  // a second SetUp keeps the link
        fs::create_symlink("/usr/bin/python3", checkout_ / ".venv" / "bin" / "python", exists);
        test::write_file(checkout_ / "vibevoice_bridge.py", kBridge);
        fs::create_directories(voices_dir());
        for (const auto* name : {"config.json", "model.safetensors", "preprocessor_config.json"}) {
            test::write_file(model_dir() / name, "{}");
        }
        settings::field::speech_runtime_path(settings_) = checkout_.string();
    }

    fs::path model_dir() const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store" / "vibevoice";
    }
    fs::path voices_dir() const {
        return checkout_ / "vendor" / "VibeVoice" / "demo" / "voices" / "streaming_model";
    }

    // A failed check is reported but does not end the test; returning empty assets avoids reading
    // a value that is not there.
    VibeVoiceAssets assets() const {
        auto found = vibevoice_requirements(settings_);
        EXPECT_TRUE(found) << found.error();
        return found.value_or(VibeVoiceAssets{});
    }

    // Can be polled while the bridge runs. A missing file and JSON that does not parse yet both
    // mean no call so far, so a result has its pid and other fields complete.
    std::optional<nlohmann::json> bridge_call() const {
        if (!fs::exists(record_ / "bridge.json")) {
            return std::nullopt;
        }
        try {
            return nlohmann::json::parse(test::read_file(record_ / "bridge.json"));
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;  // still being written
        }
    }

    static settings::TtsVoiceTuningSettings with_cfg(settings::TtsStyleControlValue value) {
        settings::TtsVoiceTuningSettings tuning;
        tuning.advanced_overrides["cfg_weight"] = std::move(value);
        return tuning;
    }

    // temp_, record_ and checkout_ are computed from home_, so it has to be declared before them;
    // settings_ likewise refers into settings_copy_.
    test::TempHome home_;
    fs::path temp_ = home_.runtime_dir();
    fs::path record_ = home_.root() / "record";
    fs::path checkout_ = home_.root() / "speech-runtime";
    settings::SettingsCopy settings_copy_;
    settings::AppSettings& settings_ = *settings_copy_;
    std::atomic<bool> stop_{false};
};

// Labs, then the two snapshot files, then what the render set-up needs besides.
TEST_F(VibeVoiceRender, TheEngineStatusEndsWithTheRenderSetUp) {
    // The third case removes a snapshot file and the bridge script together. The error names the
    // snapshot file, which shows that the snapshot is checked first.
    const struct {
        const char* name;
        bool labs;
        std::vector<fs::path> removed;
        std::optional<std::string> error;
    } cases[] = {
        {"everything in place", true, {}, std::nullopt},
        {"Labs off",
         false,
         {},
         "VibeVoice is research-licensed and only available when experimental features are "
         "enabled in Settings \u2192 Labs."},
        {"a snapshot file is named before the set-up",
         true,
         {model_dir() / "preprocessor_config.json", checkout_ / "vibevoice_bridge.py"},
         "VibeVoice snapshot is incomplete (missing preprocessor_config.json). Re-download it "
         "from Model Hub."},
        {"the set-up's own text: config.json is not a snapshot file of the check",
         true,
         {model_dir() / "config.json"},
         std::string(kNotReady)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // puts back what the case before removed
        for (const auto& path : c.removed) {
            fs::remove(path);
        }
        const auto status = vibevoice_model_status(settings_, c.labs);
        if (c.error) {
            EXPECT_EQ(status.error(), *c.error);
        } else {
            EXPECT_EQ(status, TtsEngineKind::VibeVoice);
        }
    }
}

TEST_F(VibeVoiceRender, RunsTheBridgeWithItsContract) {
    const auto found = assets();
    const test::OpenUmask umask;
    const auto file = render_vibevoice("-5 degrees outside", found, std::nullopt,
                                       settings::TtsVoiceTuningSettings{}, stop_);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->parent_path(), temp_);
    EXPECT_EQ(test::file_mode(*file), 0600u) << "the spoken text is the user's";
    EXPECT_TRUE(file->filename().string().starts_with("wim-dax-vibevoice-"));
    EXPECT_GT(fs::file_size(*file), 44u);

    const auto call = bridge_call();
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["text"], "-5 degrees outside");
    EXPECT_EQ((*call)["cwd"], checkout_.string());
    EXPECT_EQ((*call)["watermark"], "0.0");
    EXPECT_EQ((*call)["unbuffered"], "1");
    const auto argv = (*call)["argv"].get<std::vector<std::string>>();
    // Four options with separate values make eight entries, and the text takes the ninth, at index
    // 4. Option and text thus share one entry, and the parsed text above shows that the leading
    // dash survives.
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], "--model-path");
    EXPECT_EQ(argv[1], model_dir().string());
    EXPECT_EQ(argv[2], "--voices-dir");
    EXPECT_EQ(argv[3], voices_dir().string());
    EXPECT_EQ(argv[5], "--output");
    EXPECT_EQ(fs::path(argv[6]).filename(), "output.wav");
    // The bridge wrote into a folder directly under TMPDIR that no longer exists, so the returned
    // file must have been brought out before the folder went.
    EXPECT_FALSE(fs::exists(fs::path(argv[6]).parent_path())) << "working folder kept";
    EXPECT_EQ(fs::path(argv[6]).parent_path().parent_path(), temp_);
    // No voice was given, so the default speaker appears; without a cfg_weight the list ends
    // there.
    EXPECT_EQ(std::vector(argv.begin() + 7, argv.end()),
              (std::vector<std::string>{"--speaker", "en-Carter_man"}));
    fs::remove(*file);
}

TEST_F(VibeVoiceRender, GuidanceIsClampedAndWrittenShort) {
    using Value = settings::TtsStyleControlValue;
    // Numbers are held to the range 0 to 5: 7.5 becomes 5 and -1 becomes 0. They are written
    // short, 3 and not 3.0. A string is not converted, so "2" gives no option, just as a missing
    // value does.
    const std::vector<std::pair<std::optional<Value>, std::optional<std::string>>> cases = {
        {Value{7.5f}, "5"}, {Value{-1.0f}, "0"},           {Value{1.3f}, "1.3"},
        {Value{3.0f}, "3"}, {Value{std::string("2")}, {}}, {std::nullopt, {}},
    };
    const VibeVoiceAssets found{.model_dir = "/m",
                                .python_path = "/p",
                                .bridge_script = "/c/vibevoice_bridge.py",
                                .voices_dir = "/v"};
    for (const auto& [value, shown] : cases) {
        const auto tuning = value ? with_cfg(*value) : settings::TtsVoiceTuningSettings{};
        const auto arguments = vibevoice_arguments("hi", found, "de-Spk", tuning, "/o.wav");
        // The --speaker option sits at index 8 here but at 7 in the bridge's record, since this
        // list also holds the script path, which sys.argv[1:] leaves out. From index 9 on come the
        // speaker's name and any guidance.
        std::vector<std::string> tail(arguments.begin() + 9, arguments.end());
        EXPECT_EQ(arguments[8], "--speaker");
        EXPECT_EQ(tail.front(), "de-Spk");
        if (shown) {
            EXPECT_EQ(tail, (std::vector<std::string>{"de-Spk", "--cfg-scale", *shown}));
        } else {
            EXPECT_EQ(tail.size(), 1u) << "no guidance expected";
        }
    }
}

TEST_F(VibeVoiceRender, FailuresNameWhatWentWrong) {
    struct Case {
        std::string behaviour;
        std::string text;
    };
    // exit2 writes nothing, so the message ends after the colon and blank. stderr5000 writes 4000
    // e and then 1000 f; the 800 characters kept are all e, so the cut keeps the start of the
    // output and not its end.
    const std::vector<Case> cases = {
        {"exit2", "VibeVoice bridge exited with exit status: 2: "},
        {"stderr5000", "VibeVoice bridge exited with exit status: 1: " + std::string(800, 'e')},
        {"nooutput", "VibeVoice bridge completed but produced no output file."},
    };
    const auto found = assets();
    for (const auto& c : cases) {
        home_.set_env("STAND_IN_BEHAVIOUR", c.behaviour);
        const auto file = render_vibevoice("hello", found, std::nullopt,
                                           settings::TtsVoiceTuningSettings{}, stop_);
        ASSERT_FALSE(file) << c.behaviour;
        EXPECT_EQ(file.error(), c.text) << c.behaviour;
        EXPECT_TRUE(fs::is_empty(temp_)) << c.behaviour;
    }
}

TEST_F(VibeVoiceRender, RequirementsNameTheFirstMissingPiece) {
    // A checkout of the runtime itself stays one when the VibeVoice pieces go.
    test::write_file(checkout_ / "runtime" / "app.py", "");
    // Passing once with everything in place ties the later failures to the removals.
    ASSERT_TRUE(vibevoice_requirements(settings_));
    struct Case {
        std::string name;
        fs::path removed;
        std::string text;
    };
    // Nothing is put back between cases, so their order matters: a new error must win over those
    // of the pieces already gone. The interpreter is reported although weights, voices and bridge
    // are missing too, and the checkout is reported ahead of the interpreter.
    const std::vector<Case> cases = {
        {"weights", model_dir() / "model.safetensors", std::string(kNotReady)},
        {"voices", voices_dir(), std::string(kNotReady)},
        {"bridge", checkout_ / "vibevoice_bridge.py", std::string(kNotReady)},
        {"interpreter", checkout_ / ".venv",
         "VibeVoice requires a Python venv inside the speech runtime at " + checkout_.string() +
             "."},
        {"checkout", checkout_ / "runtime",
         "VibeVoice requires the speech-runtime checkout (with vibevoice_bridge.py) \u2014 "
         "install it or set speech_runtime_path in settings."},
    };
    for (const auto& c : cases) {
        // remove_all takes files and folders alike, and it deletes the link in .venv without
        // following it to the system's python3.
        fs::remove_all(c.removed);
        const auto found = vibevoice_requirements(settings_);
        ASSERT_FALSE(found) << c.name;
        EXPECT_EQ(found.error(), c.text) << c.name;
    }
}

TEST_F(VibeVoiceRender, StopKillsTheBridgeAtOnce) {
    home_.set_env("STAND_IN_BEHAVIOUR", "sleep");
    const auto found = assets();
    // The bridge writes its record before it sleeps for 60 seconds, so a readable record means
    // there is a process to stop, and a quick return means the sleep was cut short.
    test::expect_prompt_stops(test::stop_several_times(
        [&] {
            return render_vibevoice("hello", found, std::nullopt,
                                    settings::TtsVoiceTuningSettings{}, stop_);
        },
        [&] { return bridge_call().has_value(); }, stop_,
        [&] {
            if (const auto call = bridge_call()) {
                EXPECT_TRUE(test::wait_until_ended((*call)["pid"].get<pid_t>()));
            }
            EXPECT_TRUE(fs::is_empty(temp_));
            // Clearing the record keeps the next round from taking the old pid for a bridge that
            // has started; the script creates the folder again.
            fs::remove_all(record_);
        }));
}

}  // namespace
}  // namespace wim_dax::tts
