#include "tts/engines/qwen3_native.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../packs/pack_fixture.h"
#include "engine_stand_ins.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/file_mode.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Writes "output.wav", or "output_voice_clone.wav" when asked, in its working folder.
const std::string kProgram = fmt::format(R"(case "$STAND_IN_BEHAVIOUR" in
  sleep) {};;
  fail) echo "  model rejected  " >&2; exit 4;;
  fail-stdout) echo "said on stdout"; exit 4;;
  silent) exit 1;;
  nothing) exit 0;;
  clone-name) sox -n -r 24000 -c 1 -b 16 output_voice_clone.wav trim 0 0.05;;
  *) sox -n -r 24000 -c 1 -b 16 output.wav trim 0 0.05;;
esac)",
                                         test::kSleepingGrandchild);

class Qwen3Native : public ::testing::Test {
protected:
    // TMPDIR points into the temporary home, so a test can show that nothing was left behind by
    // finding temp_ empty. The resource folder is a parent of model_source(), which is how a model
    // written there gets found.
    void SetUp() override {
        home_.set_env("TMPDIR", temp_.string());
        home_.set_env("STAND_IN_RECORD", record_.string());
        home_.set_env("WIM_DAX_RESOURCE_DIR", (home_.root() / "app").string());
        fs::create_directories(temp_);
    }

    fs::path data() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path runtime_folder() const {
        return data() / "models" / "tts" / "runtime" / "qwen3-linux-x64";
    }
    fs::path model_source() const {
        return home_.root() / "app" / "resources" / "tts" / "qwen3" / "qwen3-0.6b-base";
    }

    // Without the tokenizer the folder holds config and weights only, which the catalogue does not
    // list. A later call with the default argument completes the same folder.
    void install_model(bool tokenizer = true) {
        test::write_file(model_source() / "config.json", "{}");
        test::write_file(model_source() / "model.safetensors", "weights");
        if (tokenizer) {
            fs::create_directories(model_source() / "speech_tokenizer");
        }
    }

    void install_runtime(const std::vector<std::string>& programs) {
        for (const auto& name : programs) {
            test::write_program(runtime_folder() / "qwen3-tts" / name,
                                test::stand_in_script("", kProgram));
        }
    }

    // Overwrites the one profile p1 and selects it, so a loop can change its compatibility lists
    // without clearing up in between.
    void write_profile(const nlohmann::json& providers, const nlohmann::json& models) {
        const auto folder = data() / "tts" / "profiles" / "p1";
        fs::create_directories(folder);
        test::write_file(folder / "profile.json",
                         nlohmann::json{{"id", "p1"},
                                        {"label", "Ada"},
                                        {"transcript", "reference words"},
                                        {"reference_audio_file_name", "voice.wav"},
                                        {"compatible_provider_ids", providers},
                                        {"compatible_model_ids", models}}
                             .dump(2));
        test::write_file(folder / "voice.wav", "RIFF");
        settings::field::selected_tts_profile_id(settings_) = "p1";
    }

    std::expected<Qwen3NativePlan, std::string> prepare(
        const std::optional<std::string>& locale = std::nullopt,
        const std::optional<VoiceInfo>& voice = std::nullopt) {
        return prepare_qwen3_native(settings_, locale, voice, models::make_cancel_flag());
    }

    // Declaration order matters: temp_ and record_ are computed from home_, and settings_ refers
    // into settings_copy_, so both sources must be constructed first.
    test::TempHome home_;
    fs::path temp_ = home_.runtime_dir();
    fs::path record_ = home_.root() / "record";
    settings::SettingsCopy settings_copy_;
    settings::AppSettings& settings_ = *settings_copy_;
    std::atomic<bool> stop_{false};
};

// A runtime folder with voice_clone but no tts does not count as installed. The three calls go
// from no digest set here, to a wrong one, to the archive's own, and only the last may unpack
// anything.
TEST_F(Qwen3Native, RuntimeWithoutTtsIsDownloadedAgainOnlyWhenVerified) {
    install_model();
    install_runtime({"voice_clone"});
    const auto unverified = prepare();
    ASSERT_FALSE(unverified);
    EXPECT_EQ(unverified.error(),
              "No verified Qwen3 Native runtime is configured for this system.");

    // Entries carry the qwen3-tts/ prefix, so unpacking into runtime_folder() gives the paths
    // install_runtime() uses. Mode 0100755 is a regular file with execute permission.
    const auto zip = home_.root() / "runtime.zip";
    test::write_archive(
        zip, "zip",
        {{.name = "qwen3-tts/tts", .data = test::stand_in_script("", kProgram), .mode = 0100755},
         {.name = "qwen3-tts/voice_clone",
          .data = test::stand_in_script("", kProgram),
          .mode = 0100755}});
    const auto bytes = test::read_file(zip);
    test::FakeHttpServer server;
    server.on("GET", "/qwen3-tts-linux-x64.zip",
              test::ScriptedResponse{.content_type = "application/zip", .body = bytes});
    home_.set_env("WIM_DAX_TTS_MODELS_BASE_URL", server.base_url());
    // sha256sum prints the digest ahead of the file name, and a SHA-256 digest is 64 hex digits,
    // so the first 64 characters are exactly the digest.
    const auto digest = test::run_process({"sha256sum", zip.string()}).output.substr(0, 64);

    home_.set_env("WIM_DAX_QWEN3_RUNTIME_SHA256", std::string(64, '0'));
    const auto wrong = prepare();
    ASSERT_FALSE(wrong);
    // Looks for tts and not for the folder, because install_runtime() already created the folder
    // and voice_clone.
    EXPECT_FALSE(fs::exists(runtime_folder() / "qwen3-tts" / "tts"))
        << "unverified archive unpacked";

    home_.set_env("WIM_DAX_QWEN3_RUNTIME_SHA256", digest);
    const auto plan = prepare();
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->runtime_dir, runtime_folder() / "qwen3-tts");
    EXPECT_EQ(plan->model_dir, model_source());
    EXPECT_EQ(plan->language, "english");
    EXPECT_FALSE(plan->clone);
}

TEST_F(Qwen3Native, PreparationNamesTheMissingPiece) {
    install_runtime({"tts", "voice_clone"});
    const auto none = prepare();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No Qwen3 Native models installed. Download one from settings.");

    install_model(false);
    EXPECT_TRUE(qwen3_native_model_catalog(settings_).empty()) << "no speech_tokenizer";
    install_model();
    const auto catalog = qwen3_native_model_catalog(settings_);
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0], (VoiceInfo{"qwen3-0.6b-base", "Qwen3 0.6B Base", "mul",
                                     TtsEngineKind::Qwen3Native, true, true}));

    // The installed model does not take the place of the requested one: an id missing from the
    // catalogue is refused, and the error quotes it.
    const auto other = prepare(std::nullopt, VoiceInfo{.id = "qwen3-1.7b-customvoice",
                                                       .engine = TtsEngineKind::Qwen3Native});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "Unknown Qwen3 model 'qwen3-1.7b-customvoice' is not supported");
}

TEST_F(Qwen3Native, ProfileDecidesTheCloneMode) {
    install_runtime({"tts", "voice_clone"});
    install_model();
    struct Case {
        std::string name;
        nlohmann::json providers;
        nlohmann::json models;
        std::string text;  // empty: cloning
    };
    // The first two cases each break one half of the match. The right provider with a foreign
    // model id gets an error naming the model; the right model id with only mlx_qwen3tts gets one
    // naming the engine. Cloning needs both lists to match.
    const std::vector<Case> cases = {
        {"no base model",
         {"qwen3_native"},
         {"qwen3-tts-0.6b-4bit"},
         "Voice profile 'Ada' is not marked as compatible with Qwen3 0.6B Base."},
        {"mlx only",
         {"mlx_qwen3tts"},
         {"qwen3-0.6b-base"},
         "Voice profile 'Ada' is not marked as compatible with Qwen3 Native."},
        {"compatible", {"qwen3_native"}, {"qwen3-0.6b-base"}, ""},
    };
    for (const auto& c : cases) {
        write_profile(c.providers, c.models);
        const auto plan = prepare("zh-tw");
        if (!c.text.empty()) {
            ASSERT_FALSE(plan) << c.name;
            EXPECT_EQ(plan.error(), c.text) << c.name;
            continue;
        }
        ASSERT_TRUE(plan) << plan.error();
        ASSERT_TRUE(plan->clone);
        EXPECT_EQ(plan->clone->audio_path, data() / "tts" / "profiles" / "p1" / "voice.wav");
        EXPECT_EQ(plan->language, "chinese");
        // The arguments are positional: model folder, reference audio, text, language, transcript.
        // The transcript comes from the profile.
        EXPECT_EQ(
            qwen3_arguments("hi", *plan),
            (std::vector<std::string>{model_source().string(), plan->clone->audio_path.string(),
                                      "hi", "chinese", "reference words"}));
    }
    // A selection of blanks counts as none, so the plan has no clone although the files of p1 are
    // still on disk.
    settings::field::selected_tts_profile_id(settings_) = "   ";
    const auto plain = prepare();
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->clone);
}

// Upper case and an underscore make no difference, as ZH_cn shows; another language or no locale
// gives english.
TEST(Qwen3NativeLanguage, ChineseOnlyForZh) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"zh-tw", "chinese"},
        {"ZH_cn", "chinese"},
        {"en-us", "english"},
        {"ja", "english"},
        {std::nullopt, "english"}};
    for (const auto& [locale, word] : cases) {
        EXPECT_EQ(qwen3_language_word(locale), word) << locale.value_or("<none>");
    }
}

TEST_F(Qwen3Native, RendersInAPrivateWorkingFolder) {
    install_runtime({"tts", "voice_clone"});
    const auto root = runtime_folder() / "qwen3-tts";
    // Built by hand, so prepare() and its model check are skipped; /models/q is only handed on as
    // an argument.
    Qwen3NativePlan plan{.runtime_dir = root, .model_dir = "/models/q", .language = "english"};
    const test::OpenUmask umask;
    const auto file = render_qwen3_wav("-5 degrees outside", plan, stop_);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->filename().string().starts_with("wim-dax-qwen3-"));
    EXPECT_EQ(test::file_mode(*file), 0600u) << "the spoken text is the user's";
    auto call = test::read_stand_in_call(record_);
    ASSERT_TRUE(call);
    // A plain run passes just the model folder and the text; the plan's language is left out. The
    // text's leading dash arrives unchanged.
    EXPECT_EQ(call->argv, (std::vector<std::string>{"/models/q", "-5 degrees outside"}));
    // The program runs in a folder of its own directly under TMPDIR, open to the owner alone. That
    // folder is gone afterwards, so the returned wav has to lie outside it.
    EXPECT_TRUE(call->cwd.filename().string().starts_with("qwen3-"));
    EXPECT_EQ(call->cwd.parent_path(), temp_);
    EXPECT_EQ(call->cwd_mode, "700\n");
    EXPECT_FALSE(fs::exists(call->cwd)) << "working folder kept";
    fs::remove(*file);

    // No transcript means one argument fewer, not an empty one: four here against five for the
    // profile with reference words.
    plan.clone = VoiceCloneReference{"/voices/ref.wav", std::nullopt};
    const auto cloned = render_qwen3_wav("hi", plan, stop_);
    ASSERT_TRUE(cloned) << cloned.error() << " (output.wav stands in for the clone's name)";
    call = test::read_stand_in_call(record_);
    EXPECT_EQ(call->argv,
              (std::vector<std::string>{"/models/q", "/voices/ref.wav", "hi", "english"}));
    fs::remove(*cloned);
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(Qwen3Native, FailuresQuoteTheProgram) {
    install_runtime({"tts"});
    const Qwen3NativePlan plan{.runtime_dir = runtime_folder() / "qwen3-tts", .model_dir = "/m"};
    // The program's stderr is quoted with the blanks around it trimmed, and stdout serves when
    // stderr has nothing. Exit code 1 without output gets a general text, and exit code 0 without
    // a wav file is still a failure.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fail", "Qwen3 TTS failed: model rejected"},
        {"fail-stdout", "Qwen3 TTS failed: said on stdout"},
        {"silent", "Qwen3 TTS failed without a detailed error."},
        {"nothing", "Qwen3 TTS succeeded but no output wav file was found."},
    };
    for (const auto& [behaviour, text] : cases) {
        home_.set_env("STAND_IN_BEHAVIOUR", behaviour);
        const auto file = render_qwen3_wav("hi", plan, stop_);
        ASSERT_FALSE(file) << behaviour;
        EXPECT_EQ(file.error(), text) << behaviour;
        EXPECT_TRUE(fs::is_empty(temp_)) << behaviour;
    }
    // Only tts was installed, and cloning needs voice_clone. STAND_IN_BEHAVIOUR still holds the
    // last case's value, but the error names the missing program instead.
    auto cloning = plan;
    cloning.clone = VoiceCloneReference{"/r.wav", "words"};
    const auto missing = render_qwen3_wav("hi", cloning, stop_);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Qwen3 runtime binary is missing: " +
                                   (runtime_folder() / "qwen3-tts" / "voice_clone").string());
}

TEST_F(Qwen3Native, StopKillsTheProgramAtOnce) {
    install_runtime({"tts"});
    home_.set_env("STAND_IN_BEHAVIOUR", "sleep");
    const Qwen3NativePlan plan{.runtime_dir = runtime_folder() / "qwen3-tts", .model_dir = "/m"};
    // One callable renders, the next reports that the grandchild has been recorded, and the last
    // checks the outcome. Waiting for the grandchild means the stop hits a program that has
    // already started one of its own.
    test::expect_prompt_stops(test::stop_several_times(
        [&] { return render_qwen3_wav("hi", plan, stop_); },
        [&] { return test::read_grandchild(record_).has_value(); }, stop_,
        [&] {
            if (const auto call = test::read_stand_in_call(record_)) {
                EXPECT_TRUE(test::wait_until_ended(call->pid));
            }
            if (const auto grandchild = test::read_grandchild(record_)) {
                EXPECT_TRUE(test::wait_until_ended(*grandchild)) << "the program's own program";
            }
            EXPECT_TRUE(fs::is_empty(temp_));
            // An old record would make the next round look started before its program is, so it is
            // cleared here.
            fs::remove_all(record_);
        }));
}

}  // namespace
}  // namespace wim_dax::tts
