/*
 * Checks what happens before the first clip: choosing a model, finding its files, reading settings
 * and manifest, and getting the engine or server ready. Tests either call one of the setup
 * functions directly or go through the whole harness with run(). Where setup must fail, failure()
 * runs the harness and also makes sure that no clip was announced and no report was written. The
 * fixture keeps args_, loader_ and the folders between runs within one test, so a test with
 * several cases has to undo what a case changed.
 */
#include "cli/regression/regression_setup.h"

#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/regression/regression_engine.h"
#include "cli/regression/regression_manifest.h"
#include "cli/regression/regression_mlx_audio.h"
#include "harness_fixture.h"
#include "models/engine_support.h"
#include "settings/field/selected_model.h"
#include "support/fake_http_server.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using regression_test::HarnessTest;
using regression_test::manifest_entry;

class RegressionSetup : public HarnessTest {
public:
    // Runs a setup that must fail before the first clip.
    std::string failure() {
        const auto done = run();
        EXPECT_FALSE(done);
        // A report from an earlier successful run in the same test would trip this check, so such
        // a test must delete it first.
        EXPECT_FALSE(fs::exists(report_path())) << "no report";
        EXPECT_EQ(console_.str().find("[1/"), std::string::npos) << "no clip line";
        // On an unexpected success there is no error to read, so an empty string is returned and
        // the caller's comparison fails as well.
        return done ? std::string() : done.error();
    }
};

TEST_F(RegressionSetup, FailuresBeforeTheFirstClipCarryTheirMessage) {
    write_manifest({manifest_entry("a", "a.wav", "a")});
    const std::string parakeet_dir = (models_dir() / "parakeet-tdt-0.6b-v3-int8").string();
    const struct {
        const char* name;
        std::function<void(RegressionSetup&)> arrange;
        std::string message;
    } cases[] = {
        {"no settings file and no model id", [](auto&) {},
         "No selected model found. Choose a model in Wim Dax or pass --regression-model-id."},
        {"a blank selected model",
         [](auto& t) {
             // The value is a space and a tab, which counts as no selection at all. A blank in
             // front of a real id, as in the next row, is not trimmed and makes the id unknown.
             t.write_settings([](auto& s) { settings::field::selected_model(s) = " \t"; });
         },
         "No selected model found. Choose a model in Wim Dax or pass --regression-model-id."},
        {"a leading blank", [](auto& t) { t.args_.regression_model_id = " tiny"; },
         "Unsupported model ' tiny'. Add it to regression or pass a model with a known runtime "
         "mapping."},
        {"ids are case-sensitive", [](auto& t) { t.args_.regression_model_id = "Tiny"; },
         "Unsupported model 'Tiny'. Add it to regression or pass a model with a known runtime "
         "mapping."},
        {"a missing model folder",
         [](auto& t) { t.args_.regression_model_id = "parakeet-tdt-0.6b-v3"; },
         "Model 'parakeet-tdt-0.6b-v3' is selected but the expected directory '" + parakeet_dir +
             "' does not exist"},
        {"an empty settings path",
         [](auto& t) {
             // The model id comes from the arguments, so the run gets past the choice of model and
             // stops where the models folder is derived from the settings path.
             t.args_.regression_settings_file = "";
             t.args_.regression_model_id = "tiny";
         },
         "Could not determine models directory from settings path"},
        {"a folder as settings file", [](auto& t) { t.args_.regression_settings_file = "/"; },
         "Failed to read settings file '/'"},
        {"settings that do not parse",
         [](auto& t) { t.write_text(*t.args_.regression_settings_file, R"({"other": 1})"); },
         "Failed to parse settings file '" + *args_.regression_settings_file + "'"},
        {"a missing manifest",
         [](auto& t) {
             // This model needs no file on disk, which leaves the missing manifest as the thing
             // that stops the run.
             t.args_.regression_model_id = "apple-speech-analyzer";
             t.args_.regression_manifest = (t.data_ / "gone.json").string();
         },
         "Failed to read regression manifest '" + (data_ / "gone.json").string() + "'"},
        {"an engine that does not load",
         [](auto& t) {
             // The model file must exist, or the run would stop at the path check before it asks
             // the loader.
             t.write_settings([](auto& s) { settings::field::selected_model(s) = "tiny"; });
             t.write_text(t.models_dir() / "ggml-tiny.bin", "x");
             t.loader_.load_failure = "/m/ggml-tiny.bin";
         },
         "Failed to load Whisper model: " +
             stt::engines::EngineError::model_not_found("/m/ggml-tiny.bin").message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegressionSetup& self = *this;
        const auto saved = args_;
        // The settings written by an earlier row must not supply a model to the next one. This
        // comes before arrange, which may point the argument at another path. On the first pass
        // there is nothing to delete, and remove then just returns false.
        fs::remove(*args_.regression_settings_file);
        c.arrange(self);
        EXPECT_EQ(failure(), c.message);
        args_ = saved;
        // The scripted failure lives in the loader and not in args_, so restoring the arguments
        // does not clear it.
        loader_.load_failure.reset();
    }
}

TEST_F(RegressionSetup, ManifestsThatAreRefusedWhole) {
    args_.regression_model_id = "apple-speech-analyzer";
    auto without_utterance = manifest_entry("b", "b.wav", "b");
    // One missing field in the second entry refuses the whole file, although the first entry is
    // valid.
    without_utterance.erase("utterance_id");
    auto numeric_speaker = manifest_entry("c", "c.wav", "c");
    numeric_speaker["speaker_id"] = 84;
    // This manifest is valid by itself, so in the row that appends " x" the trailing text is the
    // sole reason for the refusal.
    const std::string good = regression_test::manifest({manifest_entry("a", "a.wav", "a")}).dump();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"an entry without utterance_id",
         regression_test::manifest({manifest_entry("a", "a.wav", "a"), without_utterance}).dump()},
        {"a numeric speaker_id", regression_test::manifest({numeric_speaker}).dump()},
        {"text after the closing brace", good + " x"},
        {"no metadata", R"({"entries": []})"},
        {"a repeated field", R"({"metadata": ["i", "u", "l", "g", 0], "entries": [],
                                 "entries": []})"},
        {"a short array record", R"({"metadata": ["i", "u", "l", "g"], "entries": []})"},
    };
    for (const auto& c : cases) {
        write_text(*args_.regression_manifest, c.text);
        // The message from a run names the file but not the cause. The cause is visible when the
        // parser is called directly, as at the end of this test.
        EXPECT_EQ(failure(),
                  "Failed to parse regression manifest '" + *args_.regression_manifest + "'")
            << c.name;
    }

    // Records may be objects or arrays, and an array is read by position: id, audio path and
    // expected text come first and the duration is fifth. The metadata may follow the entries,
    // unknown keys such as "extra" are skipped, and a clip_count of 9 is accepted although there
    // is one entry.
    const auto read = parse_regression_manifest(
        R"(  {"entries": [["id1", "a.wav", "Hi.", "src", 2, "s", "c", "u"]], "extra": {"x": 1},
              "metadata": {"clip_count": 9, "license": "l", "generated_at": "g",
                           "dataset_url": "u", "dataset_id": "i"}}
)");
    ASSERT_TRUE(read) << read.error();
    // Repetition is refused for a known key such as "entries" in the table above, but not for a
    // key the parser does not use.
    EXPECT_TRUE(parse_regression_manifest(
        R"({"metadata": ["i", "u", "l", "g", 0], "entries": [], "note": 1, "note": 2})"))
        << "a skipped key may repeat";
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().id, "id1");
    EXPECT_EQ(read->front().audio_path, "a.wav");
    EXPECT_EQ(read->front().expected_text, "Hi.");
    EXPECT_EQ(read->front().duration_secs, 2.0f);
    // A bare entry is a valid JSON object, so it gets as far as the check for required fields.
    EXPECT_EQ(parse_regression_manifest(without_utterance.dump()).error(),
              "missing field `metadata`");
}

TEST_F(RegressionSetup, ModelsAreFoundBesideTheSettings) {
    // Only the name without the "ggml-" prefix exists at this point. Once the prefixed file is
    // added below, it wins over this one.
    write_text(models_dir() / "small.bin", "ggml");
    const auto small = resolve_regression_model("small", models_dir());
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->path, models_dir() / "small.bin")
        << "the fallback when ggml-small.bin is missing";

    write_text(models_dir() / "ggml-small.bin", "ggml");
    EXPECT_EQ(resolve_regression_model("small", models_dir())->path,
              models_dir() / "ggml-small.bin");
    // A folder with the fallback name does not count as a model. The error then names the
    // preferred file, not the fallback.
    fs::create_directories(models_dir() / "medium.bin");
    EXPECT_EQ(resolve_regression_model("medium", models_dir()).error(),
              "Model 'medium' is selected but the expected file '" +
                  (models_dir() / "ggml-medium.bin").string() + "' does not exist")
        << "the fallback must be a regular file";

    // The models folder does not exist and that does not matter: system speech models get a fixed
    // marker in place of a file path.
    const auto apple = resolve_regression_model("apple-speech-progressive", "/nowhere");
    EXPECT_EQ(apple->path, "app-runtime://apple-speech-progressive");
    EXPECT_EQ(apple->engine, models::EngineType::AppleSpeechStreaming);
    // A set drops duplicates, so its size equals the table's size exactly when the ids are all
    // different.
    std::set<std::string_view> ids;
    for (const auto& row : regression_model_table()) {
        ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), regression_model_table().size()) << "no two rows share an id";

    // A bare file name has an empty parent, so the models folder comes out relative to the working
    // directory.
    EXPECT_EQ(regression_models_dir("settings_store.json").value(), fs::path("models/stt"));
    EXPECT_EQ(regression_models_dir("/").error(),
              "Could not determine models directory from settings path");
    EXPECT_EQ(default_regression_settings_path(),
              home_.data_dir() / "com.tavrolin.wimdax" / "settings_store.json");

    // Without a settings file the model is looked for beside the application's own.
    args_.regression_settings_file.reset();
    args_.regression_model_id = "tiny";
    EXPECT_EQ(run().error(),
              "Model 'tiny' is selected but the expected file '" +
                  (home_.data_dir() / "com.tavrolin.wimdax" / "models" / "stt" / "ggml-tiny.bin")
                      .string() +
                  "' does not exist");
}

TEST_F(RegressionSetup, SmallBinIsUsedAndReported) {
    write_manifest({manifest_entry("a", "a.wav", "a")});
    write_settings([](auto& s) { settings::field::selected_model(s) = "small"; });
    write_text(models_dir() / "small.bin", "ggml");
    // No clip is needed, because the engine is loaded and the report written even with a limit of
    // 0.
    args_.regression_limit = 0;
    ASSERT_TRUE(run());
    // The fallback path must reach both the loader and the report, not just the lookup.
    EXPECT_EQ(loader_.calls.loaded_from, models_dir() / "small.bin");
    EXPECT_EQ(report()["model_path"], (models_dir() / "small.bin").string());
    EXPECT_EQ(console_.str().substr(0, console_.str().find('\n')),
              "Running regression on 0 clips with model 'small'");
}

TEST_F(RegressionSetup, MlxAudioServerIsCheckedBeforeTheFirstClip) {
    const struct {
        std::optional<std::string_view> value;
        std::string base_url;
    } urls[] = {
        {std::nullopt, "http://127.0.0.1:8018"},
        {" http://127.0.0.1:9/// ", "http://127.0.0.1:9"},
        {"///", "http://127.0.0.1:8018"},
        {"", "http://127.0.0.1:8018"},
    };
    for (const auto& u : urls) {
        EXPECT_EQ(mlx_audio_base_url(u.value), u.base_url);
    }

    write_manifest({manifest_entry("a", "a.wav", "a")});
    args_.regression_model_id = "mlx-qwen3-asr";
    // Without this folder the run would fail on the missing model and not reach the server check.
    fs::create_directories(models_dir() / "MLX/mlx-community/Qwen3-ASR-1.7B-8bit");
    ::wim_dax::test::FakeHttpServer server;
    // A server that answers with an error status is told apart from one that does not answer,
    // which is tested further down.
    server.on("GET", "/v1/models", ::wim_dax::test::ScriptedResponse{.status = 404});
    home_.set_env("WIM_DAX_MLX_AUDIO_BASE_URL", " " + server.base_url() + "/// ");
    EXPECT_EQ(failure(), "mlx-audio sidecar health check failed with HTTP 404");
    EXPECT_EQ(server.requests("GET", "/v1/models").size(), 1u);

    server.on("GET", "/v1/models", ::wim_dax::test::ScriptedResponse{.body = "{}"});
    args_.regression_limit = 0;
    EXPECT_TRUE(run()) << "a limit of 0 still checks the server";
    // The count covers both runs, so 2 means one check for each.
    EXPECT_EQ(server.requests("GET", "/v1/models").size(), 2u);

    // The temporary server is destroyed at the end of this statement, which leaves a port that was
    // just free and that nothing should be listening on.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(::wim_dax::test::FakeHttpServer().port());
    home_.set_env("WIM_DAX_MLX_AUDIO_BASE_URL", closed);
    // The successful run above wrote a report, and failure() expects none.
    fs::remove(report_path());
    const auto message = failure();
    // The middle of the message holds the connection error, whose wording is left open, so just
    // the two ends are compared.
    EXPECT_TRUE(message.starts_with("mlx-audio sidecar is not running at " + closed + ": "))
        << message;
    EXPECT_TRUE(
        message.ends_with(". Start Wim Dax with the MLX speech backend, or run the "
                          "benchmark script so it can start the managed sidecar."));
}

TEST_F(RegressionSetup, EnginesThisRunCannotUse) {
    // These engine types are refused by type, each with its own message, and the scripted loader
    // has no failure set that could cause it.
    EXPECT_EQ(load_regression_engine("m", models::EngineType::GemmaAudioStt, loader_).error(),
              "Gemma audio models are app-sidecar backed.");
    EXPECT_EQ(load_regression_engine("m", models::EngineType::HiggsAudioStt, loader_).error(),
              "Higgs audio models are app-sidecar backed.");

    write_manifest({manifest_entry("a", "a.wav", "a")});
    home_.set_env("WIM_DAX_POCKETSPHINX_MODEL_DIR",
                  home_.override_dir("WIM_DAX_EMPTY_MODEL").string());
    // Both ids resolve without files and the manifest is valid, so the failure comes from the
    // speech engine itself, still ahead of the first clip.
    for (const char* id : {"apple-speech-analyzer", "apple-speech-progressive"}) {
        args_.regression_model_id = id;
        EXPECT_EQ(failure(), models::kSystemSpeechUnavailable);
    }
}

TEST_F(RegressionSetup, GigaAmFolderGainsTheNamesTheEngineOpens) {
    const fs::path dir = models_dir() / "gigaam-v3-e2e-ctc";
    // The folder starts with the names the model is shipped under. Setup has to add model.onnx and
    // vocab.txt beside them before the engine opens the folder, and the originals stay.
    write_text(dir / "v3_e2e_ctc.int8.onnx", "onnx");
    write_text(dir / "v3_e2e_ctc_vocab.txt", "a 0\n");
    write_manifest({manifest_entry("a", "a.wav", "a")});
    args_.regression_model_id = "gigaam-v3-e2e-ctc";
    args_.regression_limit = 0;
    ASSERT_TRUE(run());
    // A hard link is a second name for the same file, so equivalent() is true for it. A copy has
    // the same bytes but is a file of its own, which is why the next check expects false and the
    // content is compared apart.
    EXPECT_TRUE(fs::equivalent(dir / "model.onnx", dir / "v3_e2e_ctc.int8.onnx")) << "a hard link";
    EXPECT_FALSE(fs::equivalent(dir / "vocab.txt", dir / "v3_e2e_ctc_vocab.txt")) << "a copy";
    EXPECT_EQ(::wim_dax::test::read_file(dir / "vocab.txt"), "a 0\n");
    EXPECT_EQ(loader_.calls.loaded_from, dir);

    // Since vocab.txt is a copy, this changes it without touching the original. The second call
    // must then leave it as it is, so the step can be repeated on a folder that was prepared
    // before.
    write_text(dir / "vocab.txt", "kept");
    ASSERT_TRUE(ensure_gigaam_aliases(dir));
    EXPECT_EQ(::wim_dax::test::read_file(dir / "vocab.txt"), "kept") << "existing names stay";
}

}  // namespace
}  // namespace wim_dax::cli::regression
