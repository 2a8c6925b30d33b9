#include "tts/engines/mlx_speech.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../packs/pack_fixture.h"
#include "engine_stand_ins.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/build_paths.h"
#include "support/file_mode.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A stub mlx-audio package: its model records what the shipped script asked of it.
constexpr std::string_view kStubUtils = R"PY(import json, os
import numpy as np

class _Result:
    def __init__(self):
        self.audio = np.zeros(2400, dtype=np.float32)
        self.sample_rate = 24000

class _Model:
    def __init__(self, path):
        self.path = path
    def generate(self, text, voice=None, speed=1.0, lang_code="en", temperature=None,
                 instruct=None, ref_audio=None, ref_text=None):
        with open(os.path.join(os.environ["STAND_IN_RECORD"], "generate.json"), "w") as f:
            json.dump({"model": self.path, "text": text, "voice": voice, "speed": speed,
                       "lang_code": lang_code, "instruct": instruct, "ref_audio": ref_audio,
                       "snac": os.environ.get("WIM_DAX_MLX_SNAC_24KHZ_DIR"),
                       "store": os.environ.get("WIM_DAX_MLX_AUDIO_MODEL_STORE_DIR"),
                       "unbuffered": os.environ.get("PYTHONUNBUFFERED")}, f)
        yield _Result()

def load_model(path):
    return _Model(path)
)PY";

class MlxSpeech : public ::testing::Test {
protected:
    void SetUp() override {
        home_.set_env("TMPDIR", temp_.string());
        home_.set_env("STAND_IN_RECORD", record_.string());
        fs::create_directories(temp_);
        fs::create_directories(record_);
    }

    fs::path store() const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store";
    }

    // A plan made by hand, without looking at the settings. The model folder is just a path to
    // hand on and compare, while the script is the real one from the source tree.
    MlxSpeechPlan plan(fs::path interpreter) const {
        return {.provider_id = "mlx_kokoro",
                .model_id = "kokoro-82m",
                .label = "Kokoro 82M",
                .interpreter = std::move(interpreter),
                .script = fs::path(WIM_DAX_SOURCE_DIR) / "resources/python/mlx_audio_generate.py",
                .mlx_store_dir = store() / "MLX",
                .model_dir = "/models/kokoro",
                .lang_code = "en"};
    }

    // An interpreter stand-in that does what `behaviour` says.
    fs::path stand_in(std::string_view behaviour) {
        // Kept outside temp_, which several tests expect to be empty after a run. A second call
        // replaces the first script, since the path is the same.
        const auto path = home_.root() / "python";
        test::write_program(path, test::stand_in_script("--output", behaviour));
        return path;
    }

    test::TempHome home_;
    fs::path temp_ = home_.runtime_dir();
    fs::path record_ = home_.root() / "record";
    // settings_ refers into settings_copy_, so the copy must be declared first.
    settings::SettingsCopy settings_copy_;
    settings::AppSettings& settings_ = *settings_copy_;
    settings::TtsVoiceTuningSettings tuning_;
    std::atomic<bool> stop_{false};
};

TEST(MlxSpeechTable, RowsAndFlagsInOrder) {
    // The order is part of what is tested. A provider with no usable selection gets its first row,
    // so moving a row can change which model is used.
    const Strings ids = {"kokoro-82m",
                         "chatterbox",
                         "qwen3-tts-0.6b-4bit",
                         "qwen3-tts-1.7b",
                         "dia-1.6b",
                         "csm-1b",
                         "spark-tts-0.5b",
                         "outetts-1b-4bit",
                         "ming-omni-0.5b",
                         "kugel-audio-7b",
                         "bark-small",
                         "fish-audio-s2-pro",
                         "lfm2-5-audio-1-5b",
                         "pocket-tts",
                         "voxcpm2-4bit",
                         "pocket-tts-4bit",
                         "pocket-tts-8bit",
                         "voxtral-tts-4b",
                         "longcat-audiodit-1b-4bit",
                         "longcat-audiodit-1b-bf16",
                         "longcat-audiodit-3-5b-4bit",
                         "soprano-80m-4bit",
                         "soprano-1-1-80m-bf16",
                         "melotts-english",
                         "higgs-audio-v2-3b-q6",
                         "higgs-audio-v2-3b-q8",
                         "moss-tts-nano-100m",
                         "irodori-tts-500m-v2-4bit",
                         "indextts-1-5",
                         "omnivoice",
                         "vibevoice-realtime-0-5b-4bit-mlx",
                         "qwen3-tts-1.7b-base-8bit",
                         "dia-1.6b-4bit",
                         "csm-1b-8bit",
                         "spark-tts-0.5b-4-6bit",
                         "voxcpm2-8bit",
                         "voxcpm2-bf16",
                         "voxtral-tts-4b-4bit",
                         "fish-audio-s2-pro-8bit",
                         "kitten-tts-nano-0.8",
                         "kitten-tts-micro-0.8",
                         "kitten-tts-mini-0.8",
                         "miso-tts-8bit",
                         "miso-tts-bf16",
                         "orpheus-3b-0.1-ft-4bit",
                         "zonos2",
                         "breeze-tts-2-4bit",
                         "breeze-tts-2-bf16"};
    // This list and the next two split the models by their flags. An id is in at most one of them,
    // and a model in none, such as "kokoro-82m", must have neither flag.
    const Strings both = {"qwen3-tts-0.6b-4bit",
                          "qwen3-tts-1.7b",
                          "ming-omni-0.5b",
                          "higgs-audio-v2-3b-q6",
                          "higgs-audio-v2-3b-q8",
                          "moss-tts-nano-100m",
                          "irodori-tts-500m-v2-4bit",
                          "omnivoice",
                          "qwen3-tts-1.7b-base-8bit",
                          "voxcpm2-8bit",
                          "voxcpm2-bf16",
                          "breeze-tts-2-4bit",
                          "breeze-tts-2-bf16"};
    const Strings reference_only = {"csm-1b",
                                    "outetts-1b-4bit",
                                    "fish-audio-s2-pro",
                                    "pocket-tts",
                                    "voxcpm2-4bit",
                                    "pocket-tts-4bit",
                                    "pocket-tts-8bit",
                                    "longcat-audiodit-1b-4bit",
                                    "longcat-audiodit-1b-bf16",
                                    "longcat-audiodit-3-5b-4bit",
                                    "indextts-1-5",
                                    "csm-1b-8bit",
                                    "fish-audio-s2-pro-8bit",
                                    "miso-tts-8bit",
                                    "miso-tts-bf16",
                                    "zonos2"};
    const Strings instructions_only = {"lfm2-5-audio-1-5b", "vibevoice-realtime-0-5b-4bit-mlx"};
    const auto listed = [](const Strings& list, std::string_view id) {
        return std::ranges::find(list, id) != list.end();
    };
    const auto& table = mlx_tts_model_table();
    // ASSERT and not EXPECT, because the loop indexes the table by the length of ids.
    ASSERT_EQ(table.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& row = table[i];
        EXPECT_EQ(row.model_id, ids[i]);
        EXPECT_EQ(row.engine_family, "mlx_audio");
        EXPECT_EQ(row.supports_voice_cloning,
                  listed(both, row.model_id) || listed(reference_only, row.model_id))
            << row.model_id;
        EXPECT_EQ(row.supports_instruction_prompt,
                  listed(both, row.model_id) || listed(instructions_only, row.model_id))
            << row.model_id;
        EXPECT_FALSE(row.label.empty() || row.description.empty() || row.languages.empty())
            << row.model_id;
    }
    const auto& first = table.front();
    EXPECT_EQ(first.license, std::nullopt);
    EXPECT_EQ(first.provider_label, "MLX Kokoro");
    EXPECT_EQ(first.provider_description, "Metal-accelerated Kokoro synthesis through mlx-audio.");
    EXPECT_EQ(first.description, "Fast, lightweight multilingual TTS on M-series Macs.");
    EXPECT_EQ(first.languages,
              (std::vector<std::string_view>{"en", "ja", "zh", "fr", "es", "it", "pt", "hi"}));
    EXPECT_EQ(find_mlx_tts_model("omnivoice")->repo_id, "k2-fsa/OmniVoice");
}

TEST(MlxSpeechRows, ThePresetThenTheSelectionThenTheProvidersFirstRow) {
    struct Case {
        std::string name;
        std::optional<std::string> preset_model;  // of the active preset
        std::optional<std::string> selected;
        std::string provider;
        std::string expected;  // a model id, or the error
    };
    // A preset or selection is not tied to the provider: "csm-1b" and "dia-1.6b" win under
    // "mlx_qwen3tts". An id that is not in the table is passed over, so "no-such-model" falls to
    // the selection, and "no-such" with "none-either" falls to the provider's first row. The error
    // comes when the provider has no row either.
    const std::vector<Case> cases = {
        {"preset", "csm-1b", "dia-1.6b", "mlx_qwen3tts", "csm-1b"},
        {"unknown preset model", "no-such-model", "dia-1.6b", "mlx_qwen3tts", "dia-1.6b"},
        {"provider alone", std::nullopt, std::nullopt, "mlx_qwen3tts", "qwen3-tts-0.6b-4bit"},
        {"unknown selection", "no-such", "none-either", "mlx_csm", "csm-1b"},
        {"nothing", std::nullopt, std::nullopt, "mlx_nobody",
         "No MLX model is configured for provider 'mlx_nobody'."},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so a preset left active by an earlier one cannot win.
        settings::SettingsCopy settings_copy;
        settings::AppSettings& settings = *settings_copy;
        settings::field::selected_tts_provider_id(settings) = c.provider;
        settings::field::selected_tts_model_id(settings) = c.selected;
        if (c.preset_model) {
            settings::TtsVoicePreset preset;
            preset.id = "p";
            preset.model_id = *c.preset_model;
            settings::field::tts_voice_presets(settings) = {preset};
            settings::field::tts_active_preset_id(settings) = "p";
        }
        const auto row = choose_mlx_model_row(settings);
        EXPECT_EQ(row ? std::string((*row)->model_id) : row.error(), c.expected) << c.name;
    }
}

TEST_F(MlxSpeech, InstalledFolderFromTheCandidates) {
    const auto& kokoro = *find_mlx_tts_model("kokoro-82m");
    EXPECT_EQ(installed_mlx_models(settings_, kokoro), std::nullopt);
    // A copy without weights comes first and is passed over with a warning.
    const auto incomplete = store() / "kokoro-82m";
    // A config file alone does not make a model. This folder is looked at before the one under
    // MLX, so the search must go on past it instead of stopping at the first config it meets.
    test::write_file(incomplete / "config.json", "{}");
    const auto owned = store() / "MLX" / "mlx-community" / "Kokoro-82M-bf16";
    test::write_file(owned / "config.json", "{}");
    test::write_file(owned / "kokoro.safetensors", "w");
    test::LogCapture log;
    EXPECT_EQ(installed_mlx_models(settings_, kokoro), owned);
    EXPECT_TRUE(log.contains("Ignoring incomplete MLX audio model directory '" +
                             incomplete.string() +
                             "': config.json exists but no root weight file was found"));

    // A download that unpacked into one subfolder is found there.
    const auto& csm = *find_mlx_tts_model("csm-1b");
    // Config and weights lie one level down here, and that inner folder is the one returned. The
    // weights are a .npz file where the other model has .safetensors; either kind makes a copy
    // complete.
    const auto nested = store() / "CSM-1B" / "snapshot";
    test::write_file(nested / "config.json", "{}");
    test::write_file(nested / "model.npz", "w");
    EXPECT_EQ(installed_mlx_models(settings_, csm), nested);
}

TEST_F(MlxSpeech, PreparationFindsModelEnvironmentScriptAndReference) {
    settings::field::selected_tts_provider_id(settings_) = "mlx_csm";
    // Counts the calls, to show that a missing model ends the preparation before the environment
    // is asked for.
    int environments = 0;
    const MlxEnvironment environment = [&]() -> std::expected<fs::path, std::string> {
        ++environments;
        return fs::path("/venv/bin/python");
    };
    const auto missing = prepare_mlx_speech(settings_, "de-at", environment);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "CSM 1B is not installed yet. Download it from Speech Output settings first.");
    EXPECT_EQ(environments, 0);

    const auto model = store() / "MLX" / "CSM-1B";
    test::write_file(model / "config.json", "{}");
    test::write_file(model / "model.safetensors", "w");
    // Points the script lookup at a folder in the test home, where the file can be absent first
    // and present later.
    home_.set_env("WIM_DAX_RESOURCE_DIR", (home_.root() / "app").string());
    const auto script = home_.root() / "app" / "resources" / "python" / "mlx_audio_generate.py";
    const auto no_script = prepare_mlx_speech(settings_, "de-at", environment);
    ASSERT_FALSE(no_script);
    EXPECT_EQ(no_script.error(), "MLX audio bridge script is missing: " + script.string());

    // An empty file will do: preparation needs the script to exist but does not run it.
    test::write_file(script, "");
    const auto failing = prepare_mlx_speech(settings_, std::nullopt, [] {
        return std::expected<fs::path, std::string>(std::unexpected(std::string("no 3.11")));
    });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), "no 3.11");

    // A profile for this model lends its recording; one for another model is passed over.
    const auto profile = home_.data_dir() / "com.tavrolin.wimdax" / "tts" / "profiles" / "p1";
    // A one-element brace list becomes a JSON array, and a pair that starts with a string becomes
    // a key and its value. Writing the file again with another id changes only which model the
    // profile suits.
    const auto write_profile = [&](std::string model_id) {
        test::write_file(profile / "profile.json",
                         nlohmann::json{{"id", "p1"},
                                        {"label", "Ada"},
                                        {"reference_audio_file_name", "voice.wav"},
                                        {"compatible_provider_ids", {"mlx_csm"}},
                                        {"compatible_model_ids", {model_id}}}
                             .dump());
    };
    test::write_file(profile / "voice.wav", "RIFF");
    settings::field::selected_tts_profile_id(settings_) = "p1";
    // Same provider, different model: a match on the provider is not enough. The profile is
    // dropped without an error and the plan has no reference audio. With no language given, the
    // code is "en".
    write_profile("csm-1b-8bit");
    const auto other = prepare_mlx_speech(settings_, std::nullopt, environment);
    ASSERT_TRUE(other) << other.error();
    EXPECT_FALSE(other->reference_audio);
    EXPECT_EQ(other->lang_code, "en");

    write_profile("csm-1b");
    // Now the model id matches, so the recording is lent. "de-at" is cut to its language, "de",
    // and instructions stay off because the table gives csm-1b voice cloning but no instruction
    // prompt.
    const auto plan = prepare_mlx_speech(settings_, "de-at", environment);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->model_id, "csm-1b");
    EXPECT_EQ(plan->label, "CSM 1B");
    EXPECT_EQ(plan->interpreter, "/venv/bin/python");
    EXPECT_EQ(plan->script, script);
    EXPECT_EQ(plan->model_dir, model);
    EXPECT_EQ(plan->mlx_store_dir, store() / "MLX");
    EXPECT_EQ(plan->lang_code, "de");
    EXPECT_EQ(plan->reference_audio, profile / "voice.wav");
    EXPECT_FALSE(plan->accepts_instructions);
}

TEST_F(MlxSpeech, ArgumentsFollowTheTuning) {
    using Value = settings::TtsStyleControlValue;
    auto p = plan("/py");
    p.accepts_instructions = false;
    // Values out of range are pulled to a limit: a tempo of 3 becomes 2, a repetition penalty of
    // 0.5 becomes 1, top_k 0.2 becomes 1 and 10000 tokens become 4096. top_p is given as text, not
    // as a number, and is left out. The style instructions are dropped because the plan does not
    // accept them.
    tuning_.tempo_rate = 3.0f;
    tuning_.randomness = 0.5f;
    tuning_.repetition_penalty = 0.5f;
    tuning_.style_instructions = "  warm  ";
    tuning_.advanced_overrides = {{"top_k", Value{0.2f}},
                                  {"max_tokens", Value{10000.0f}},
                                  {"top_p", Value{std::string("0.5")}},
                                  {"cfg_weight", Value{1.15f}}};
    const auto arguments =
        mlx_speech_arguments("-5 degrees", p, "  ", "af_heart", tuning_, "/o.wav");
    // -W ignore is meant for the interpreter and so stands before the script. The text is joined
    // to its option by '=', so a leading dash cannot make it look like an option. The float 1.15
    // must print in its short form. The override options come in an order of their own, not the
    // one they were listed in above. The blank first voice gives way to the second.
    const Strings expected = {"-W",
                              "ignore",
                              p.script.string(),
                              "--model",
                              "/models/kokoro",
                              "--text=-5 degrees",
                              "--output",
                              "/o.wav",
                              "--lang-code",
                              "en",
                              "--speed",
                              "2",
                              "--temperature",
                              "0.5",
                              "--repetition-penalty",
                              "1",
                              "--top-k",
                              "1",
                              "--cfg-weight",
                              "1.15",
                              "--max-tokens",
                              "4096",
                              "--voice",
                              "af_heart"};
    EXPECT_EQ(arguments, expected);

    p.accepts_instructions = true;
    p.reference_audio = "/voices/ref.wav";
    tuning_.advanced_overrides.clear();
    const auto cloned = mlx_speech_arguments("hi", p, " bf_emma ", " ", tuning_, "/o.wav");
    // The 16 arguments skipped run up to the value of --repetition-penalty. Clearing the overrides
    // removed the options that followed it, so the voice comes next: the first one given now has
    // text, wins over the blank second and is trimmed.
    EXPECT_EQ(
        Strings(cloned.begin() + 16, cloned.end()),
        (Strings{"--voice", "bf_emma", "--instruct", "warm", "--ref-audio", "/voices/ref.wav"}));
    p.reference_text = " the words ";
    // Two blank voices give no --voice at all, and the reference text, now set, is sent trimmed.
    const auto blank = mlx_speech_arguments("hi", p, std::nullopt, "  ", tuning_, "/o.wav");
    EXPECT_EQ(Strings(blank.begin() + 16, blank.end()),
              (Strings{"--instruct", "warm", "--ref-audio", "/voices/ref.wav", "--ref-text",
                       "the words"}));
}

TEST_F(MlxSpeech, TheShippedScriptSpeaksThroughThePackage) {
    // PYTHONPATH puts the stub where the script's import finds it. No __init__.py is needed,
    // because Python 3 takes plain folders as namespace packages.
    const auto stub = home_.root() / "site";
    test::write_file(stub / "mlx_audio" / "tts" / "utils.py", kStubUtils);
    home_.set_env("PYTHONPATH", stub.string());
    const test::OpenUmask umask;
    const auto file = render_mlx_speech_wav("-5 degrees outside", plan("/usr/bin/python3"),
                                            "af_heart", std::nullopt, tuning_, stop_);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->parent_path(), temp_);
    EXPECT_EQ(test::file_mode(*file), 0600u) << "the spoken text is the user's";
    EXPECT_TRUE(file->filename().string().starts_with("wim-dax-mlx-audio-"));
    // A WAV header of 44 bytes and the stub's 2400 samples at two bytes each. At 24000 samples a
    // second that is a tenth of a second.
    EXPECT_EQ(fs::file_size(*file), 44u + 4800u);
    // The stub writes this file, so the values have gone through the real script and not just into
    // the argument list.
    const auto asked = nlohmann::json::parse(test::read_file(record_ / "generate.json"));
    EXPECT_EQ(asked["text"], "-5 degrees outside");
    EXPECT_EQ(asked["model"], "/models/kokoro");
    EXPECT_EQ(asked["voice"], "af_heart");
    EXPECT_EQ(asked["speed"], 1.0);
    // This value and the next two reach the child through its environment. With PYTHONUNBUFFERED
    // set, Python passes its output on at once, so what it said is not lost in a buffer if it is
    // killed.
    EXPECT_EQ(asked["unbuffered"], "1");
    EXPECT_EQ(asked["store"], (store() / "MLX").string());
    EXPECT_EQ(asked["snac"], (store() / "MLX" / "snac_24khz").string());
    // The returned file is left for the caller to delete. Anything still in the folder afterwards
    // was left by the render.
    fs::remove(*file);
    EXPECT_TRUE(fs::is_empty(temp_)) << "working folder kept";
}

TEST_F(MlxSpeech, FailuresNameTheRun) {
    const std::string label = "MLX speech provider 'mlx_kokoro' model 'kokoro-82m' (Kokoro 82M)";
    struct Case {
        std::string behaviour;
        std::string text;
    };
    // Error output is quoted first, trimmed, so "said" does not appear beside "out of memory";
    // standard output is quoted when there is no error output. A clean exit without a file is a
    // failure too. The 300 seconds in the timeout texts do not follow the limit passed below,
    // which is 500 ms to keep the cases short.
    const std::vector<Case> cases = {
        {"exit 1", label + " failed without a detailed error."},
        {"echo '  out of memory  ' >&2; echo said; exit 1", label + " failed: out of memory"},
        {"echo only stdout; exit 2", label + " failed: only stdout"},
        {"exit 0", label + " completed without producing an audio file."},
        {"echo loading >&2; exec sleep 60", label + " timed out after 300 seconds: loading"},
        {"exec sleep 60", label + " timed out after 300 seconds."},
    };
    for (const auto& c : cases) {
        const auto file =
            render_mlx_speech_wav("hi", plan(stand_in(c.behaviour)), std::nullopt, std::nullopt,
                                  tuning_, stop_, std::chrono::milliseconds(500));
        ASSERT_FALSE(file) << c.behaviour;
        EXPECT_EQ(file.error(), c.text) << c.behaviour;
        EXPECT_TRUE(fs::is_empty(temp_)) << c.behaviour;
        // These two cases outlive the limit, so the render has to kill them. exec replaces the
        // shell with sleep under the same pid, so the recorded pid is that of the sleep.
        if (c.behaviour.ends_with("sleep 60")) {
            EXPECT_TRUE(test::wait_until_ended(test::read_stand_in_call(record_)->pid));
        }
    }
}

TEST_F(MlxSpeech, StopBeforeAndDuringTheRun) {
    stop_ = true;
    // The empty behaviour would write a real WAV, so a run that was not held back would leave a
    // record behind. That there is none shows that the flag is looked at before the child starts.
    const auto before =
        render_mlx_speech_wav("hi", plan(stand_in("")), std::nullopt, std::nullopt, tuning_, stop_);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), "Story rendering was cancelled.");
    EXPECT_FALSE(test::read_stand_in_call(record_)) << "a child ran";
    EXPECT_TRUE(fs::is_empty(temp_));

    const auto p = plan(stand_in(test::kSleepingGrandchild));
    test::expect_prompt_stops(test::stop_several_times(
        [&] { return render_mlx_speech_wav("hi", p, std::nullopt, std::nullopt, tuning_, stop_); },
        [&] { return test::read_grandchild(record_).has_value(); }, stop_,
        [&] {
            // A record may be missing if the run never got that far. Such a run is reported by the
            // check of the outcomes, not here.
            if (const auto call = test::read_stand_in_call(record_)) {
                EXPECT_TRUE(test::wait_until_ended(call->pid));
            }
            if (const auto grandchild = test::read_grandchild(record_)) {
                EXPECT_TRUE(test::wait_until_ended(*grandchild)) << "the script's own program";
            }
            EXPECT_TRUE(fs::is_empty(temp_));
            // Without this, the old grandchild file would make the next run look started at once,
            // and the flag would be set before its child ran.
            fs::remove_all(record_);
        }));
}

}  // namespace
}  // namespace wim_dax::tts
