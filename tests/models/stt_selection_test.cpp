// Selecting a recognition model: load first, then the settings, then the announcement.
#include "models/stt_selection.h"

#include <gtest/gtest.h>

#include "models/model_commands.h"
#include "selection_fixture.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "support/fake_http_server.h"

namespace wim_dax::models {
namespace {

using testing::LoadOutcome;
using testing::SelectionFixture;

// Id and name are the same for all rows, so different answers can come only from the engine, the
// address and the download flag.
ModelInfo model_of(EngineType engine, std::optional<std::string> url, bool downloaded) {
    return ModelInfo{.id = "row",
                     .name = "Row",
                     .url = std::move(url),
                     .is_downloaded = downloaded,
                     .engine_type = engine};
}

// A home where the system recogniser runs, started again as the program would be.
struct SystemRecogniserHome {
    // Must stay above fixture: members are initialised in the order they are declared, and fixture
    // is built from these options.
    const ModelManagerOptions system{.apple_speech_available = [] { return true; }};
    SelectionFixture fixture{system};

    // The selection after the next start.
    std::string restart() {
        // The new manager is built over the same home, so the settings, the model files and the
        // mark carry over, and building it settles the selection that is read back below. The
        // services hold their own pointer and must be given the new manager too, or later calls
        // would still go to the old one.
        fixture.models = fixture.harness.manager(system);
        fixture.services.models = fixture.models;
        return settings::field::selected_model(*fixture.stored());
    }
};

TEST(SttSelection, ReadinessFollowsTheEngine) {
    testing::ModelHarness harness;
    // Captured by reference, so flipping it further down changes what the existing manager reports
    // without building a new one.
    bool analyzer = false;
    const auto manager = harness.manager({.apple_speech_available = [&] { return analyzer; }});
    struct Case {
        EngineType engine;
        std::optional<std::string> url;
        bool downloaded;
        bool ready;
    };
    // Whisper rows follow the download flag. Audio engine rows with no address are ready although
    // not downloaded, while one with an address is not ready until it is. The Apple row ignores
    // the flag: it is marked downloaded, yet stays unready while the recogniser is unavailable.
    const std::vector<Case> cases{
        {EngineType::Whisper, "http://x/a.bin", false, false},
        {EngineType::Whisper, "http://x/a.bin", true, true},
        {EngineType::Whisper, std::nullopt, false, false},
        {EngineType::MlxAudioStt, std::nullopt, false, true},
        {EngineType::GemmaAudioStt, std::nullopt, false, true},
        {EngineType::HiggsAudioStt, std::nullopt, false, true},
        {EngineType::MlxAudioStt, "hf-snapshot://a/b", false, false},
        {EngineType::AppleSpeech, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_stt_model_ready(model_of(c.engine, c.url, c.downloaded), *manager), c.ready)
            << engine_type_name(c.engine) << " url=" << c.url.value_or("none");
    }
    analyzer = true;
    EXPECT_TRUE(
        is_stt_model_ready(model_of(EngineType::AppleSpeech, std::nullopt, false), *manager))
        << "asked afresh each time";
    EXPECT_TRUE(is_stt_model_ready(model_of(EngineType::AppleSpeechStreaming, std::nullopt, false),
                                   *manager));
}

TEST(SttSelection, CollectionAliasesAndProviderRule) {
    // Letter case does not matter: "Faster-Whisper-Small.en" gives "small.en". "large-v3-turbo"
    // must give "turbo" although it also begins with "large-v3", so the longer name has to win. A
    // name with no matching model, like the distilled one, gives no alias.
    const std::vector<std::pair<std::string, std::optional<std::string>>> aliases{
        {"acct/Faster-Whisper-Small.en", "small.en"},
        {"acct/faster-whisper-tiny", "tiny"},
        {"acct/faster-whisper-tiny.en", "tiny.en"},
        {"acct/faster-whisper-base", "base"},
        {"acct/faster-whisper-medium", "medium"},
        {"acct/faster-whisper-large-v3-turbo", "turbo"},
        {"acct/faster-whisper-large-v3", "large"},
        {"acct/distil-large-v3", std::nullopt},
    };
    for (const auto& [name, id] : aliases) {
        EXPECT_EQ(stt_collection_alias(name), id) << name;
    }
    // The provider changes to "stt_qwen" only when the given one is "stt_mlx_audio" and the row is
    // a Qwen3 ASR model. The id or the name can show that: the row with id "x" is recognised by
    // its name alone, in capitals and with spaces.
    ModelInfo qwen{.id = "mlx-qwen3-asr", .name = "Qwen3 ASR (MLX)"};
    EXPECT_EQ(stt_provider_for_model(qwen, "stt_mlx_audio"), "stt_qwen");
    EXPECT_EQ(stt_provider_for_model(qwen, "stt_whisper"), "stt_whisper");
    ModelInfo spaced{.id = "x", .name = "QWEN3 ASR large"};
    EXPECT_EQ(stt_provider_for_model(spaced, "stt_mlx_audio"), "stt_qwen");
    ModelInfo voxtral{.id = "mlx-voxtral-mini-3b", .name = "Voxtral"};
    EXPECT_EQ(stt_provider_for_model(voxtral, "stt_mlx_audio"), "stt_mlx_audio");
}

TEST(SttSelection, LoadsThenStoresThenAnnounces) {
    SelectionFixture fixture;
    fixture.place_file("ggml-base.bin");
    // Placing the file rescans the models and may record events of its own; they must not mix with
    // those of the selection.
    fixture.harness.settings_events.clear();

    ASSERT_TRUE(set_active_model(fixture.services, "base"));

    // Comparing the whole list also catches an extra or repeated event. With the load first, a
    // failure can still leave the settings alone; with the announcement last, a listener that
    // reads the settings finds the new model there.
    EXPECT_EQ(fixture.names(),
              (std::vector<std::string>{"test-load", "settings-changed", "active-model-changed"}));
    const auto written = fixture.stored();
    EXPECT_EQ(settings::field::selected_model(*written), "base");
    EXPECT_EQ(settings::field::selected_stt_model_id(*written), "base");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*written), "stt_whisper");
    EXPECT_EQ(fixture.harness.settings_events.payloads("active-model-changed").at(0), "base");
    EXPECT_EQ(fixture.transcription->get_current_model(), "base");
}

TEST(SttSelection, RefusalsLeaveEverythingAsItWas) {
    SelectionFixture fixture;
    fixture.select("tiny");
    // Writing the starting selection records a settings change, which would break the check below
    // that refusals record nothing.
    fixture.harness.settings_events.clear();
    struct Case {
        std::string id;
        std::string error;
    };
    // The built-in recogniser is a known model even where it cannot run, so it is refused as not
    // downloaded rather than not found.
    const std::vector<Case> cases{
        {"nope", "Model not found: nope"},
        {"base", "Model not downloaded: base"},
        {"apple-speech-analyzer", "Model not downloaded: apple-speech-analyzer"},
    };
    for (const auto& c : cases) {
        const auto answer = set_active_model(fixture.services, c.id);
        ASSERT_FALSE(answer) << c.id;
        EXPECT_EQ(answer.error(), c.error);
    }
    EXPECT_TRUE(fixture.transcription->loads().empty());
    EXPECT_TRUE(fixture.names().empty());
    EXPECT_EQ(settings::field::selected_model(*fixture.stored()), "tiny");
}

TEST(SttSelection, AFailedOrThrowingLoadChangesNothing) {
    SelectionFixture fixture;
    fixture.place_file("ggml-base.bin");
    fixture.select("tiny");
    fixture.harness.settings_events.clear();

    fixture.transcription->set_outcome(LoadOutcome::Fails);
    auto answer = set_active_model(fixture.services, "base");
    EXPECT_EQ(answer.error(), "Failed to load model base");

    fixture.transcription->set_outcome(LoadOutcome::Throws);
    // The exception from the engine must not escape: it comes back as an ordinary error with its
    // text after a prefix that the plain failure above does not have.
    answer = set_active_model(fixture.services, "base");
    EXPECT_EQ(answer.error(), "Failed to join STT model load task: engine crashed");

    // The fake records a load before it fails or throws, so two loads are expected here, with no
    // settings change or announcement after either.
    EXPECT_EQ(fixture.names(), (std::vector<std::string>{"test-load", "test-load"}));
    EXPECT_EQ(settings::field::selected_model(*fixture.stored()), "tiny");
}

TEST(SttSelection, ApplesSpeechIsSelectedWhileTheRecogniserRuns) {
    SelectionFixture fixture({.apple_speech_available = [] { return true; }});
    ASSERT_TRUE(set_active_model(fixture.services, "apple-speech-progressive"));
    EXPECT_EQ(settings::field::selected_stt_provider_id(*fixture.stored()), "stt_apple_speech");
}

TEST(SttSelection, TheUsersOwnChoiceOfTheBuiltInRecogniserStays) {
    SystemRecogniserHome home;
    auto& fixture = home.fixture;
    const auto restart = [&] { return home.restart(); };
    testing::write_text(fixture.harness.stt_dir() / "my-voice.bin", "custom weights");
    // The recogniser is available here too, but nobody has chosen it yet, so the custom file goes
    // first.
    ASSERT_EQ(restart(), "my-voice");

    ASSERT_TRUE(set_active_model(fixture.services, "apple-speech-analyzer"));
    EXPECT_EQ(restart(), "apple-speech-analyzer") << "the next start keeps it";

    ASSERT_TRUE(set_active_model(fixture.services, "my-voice"));
    // This writes the settings directly and skips set_active_model, so the built-in recogniser is
    // stored without counting as the user's choice. The next start is therefore free to go back to
    // the file.
    fixture.select("apple-speech-analyzer", "stt_apple_speech");  // as a fallback would
    EXPECT_EQ(restart(), "my-voice")
        << "choosing another model ends the user's choice of the built-in one";
}

// Accepting the built-in recogniser when nothing else is there holds only against the models
// that were there: one the user adds later takes over at the next start.
TEST(SttSelection, AModelAddedAfterTheBuiltInChoiceTakesOver) {
    SystemRecogniserHome home;
    auto& fixture = home.fixture;
    const auto restart = [&] { return home.restart(); };
    const auto mark = fixture.harness.stt_dir() / ".builtin-recogniser-chosen";
    ASSERT_TRUE(set_active_model(fixture.services, "apple-speech-analyzer"));
    ASSERT_TRUE(std::filesystem::exists(mark));
    EXPECT_EQ(restart(), "apple-speech-analyzer");

    testing::write_text(fixture.harness.stt_dir() / "ggml-base.bin", "weights");
    EXPECT_EQ(restart(), "base") << "the file came after the choice";
    // The mark goes once a newcomer has overruled it; otherwise the old choice could still count
    // at later starts.
    EXPECT_FALSE(std::filesystem::exists(mark));

    // Choosing again makes a new mark that takes in "base" as a model already passed over. After
    // my-voice.bin is added, both files are usable, but just "my-voice" is new to the mark, so it
    // is the one selected.
    ASSERT_TRUE(set_active_model(fixture.services, "apple-speech-analyzer"));
    EXPECT_EQ(restart(), "apple-speech-analyzer") << "chosen again with the file there";
    testing::write_text(fixture.harness.stt_dir() / "my-voice.bin", "custom weights");
    EXPECT_EQ(restart(), "my-voice") << "only the newcomer takes over, not the model passed over";
}

// An older version left the mark empty: the choice holds against the files already in place
// when it was written, not against those that came later.
TEST(SttSelection, TheEmptyMarkOfAnOlderVersionHoldsAgainstTheModelsBeforeIt) {
    // An hour either way puts the mark clearly before or after the model file written moments
    // later, whatever the resolution of the file system's timestamps.
    const auto now = std::filesystem::file_time_type::clock::now();
    struct Case {
        const char* name;
        std::filesystem::file_time_type marked;
        const char* selected;
    };
    for (const auto& [name, marked, selected] :
         {Case{"the file was there before the mark", now + std::chrono::hours(1),
               "apple-speech-analyzer"},
          Case{"the file came after the mark", now - std::chrono::hours(1), "base"}}) {
        SCOPED_TRACE(name);
        SystemRecogniserHome home;
        auto& fixture = home.fixture;
        // Stores the built-in recogniser through the settings alone, so that no mark is made and
        // the empty one below is the only one in play.
        fixture.select("apple-speech-analyzer", "stt_apple_speech");
        testing::write_text(fixture.harness.stt_dir() / "ggml-base.bin", "weights");
        const auto mark = fixture.harness.stt_dir() / ".builtin-recogniser-chosen";
        testing::write_text(mark, "");
        // Has to follow the write, which sets the file's time to the present.
        std::filesystem::last_write_time(mark, marked);

        EXPECT_EQ(home.restart(), selected);
        // Looking for the id between two line breaks matches a whole line, so a longer id such as
        // "base.en" would not pass for it.
        if (std::string(selected) != "base") {
            // Read once, kept in the listing form, so a later touch of the file changes nothing.
            EXPECT_NE(testing::read_text(mark).find("\nbase\n"), std::string::npos);
        }
    }
}

TEST(SttPlatformSelection, RequestsThatAreRefused) {
    SelectionFixture fixture;
    fixture.select("tiny");
    fixture.harness.settings_events.clear();
    struct Case {
        std::string provider;
        std::string model;
        std::string error;
    };
    // Under "stt_hf_verified" a model must be a collection row with a known alias: a bare prefix,
    // a plain id like "medium.en" and a row without an alias all fail. For "base" the answer is
    // about the provider although its file is absent, so the provider is checked before any
    // download.
    const std::vector<Case> cases{
        {"stt_hf_verified", "hf_stt:", "Unsupported STT collection model: hf_stt:"},
        {"stt_hf_verified", "medium.en", "Unsupported STT collection model: medium.en"},
        {"stt_hf_verified", "hf_stt::acct/distil-large-v3",
         "Unsupported STT collection model: hf_stt::acct/distil-large-v3"},
        {"stt_parakeet", "base",
         "Model 'base' belongs to provider 'stt_whisper' rather than "
         "'stt_parakeet'"},
        {"stt_qwen", "base",
         "Model 'base' belongs to provider 'stt_whisper' rather than "
         "'stt_qwen'"},
        {"stt_whisper", "nope", "Model not found: nope"},
        {"stt_apple_speech", "apple-speech-analyzer",
         "Model not downloaded: apple-speech-analyzer"},
    };
    for (const auto& c : cases) {
        const auto answer = set_stt_platform_selection(fixture.services, c.provider, c.model);
        ASSERT_FALSE(answer) << c.model;
        EXPECT_EQ(answer.error(), c.error);
    }
    EXPECT_TRUE(fixture.transcription->loads().empty());
    EXPECT_EQ(settings::field::selected_model(*fixture.stored()), "tiny");
}

TEST(SttPlatformSelection, CollectionRowOfAPresentModelSelectsItsAlias) {
    SelectionFixture fixture;
    fixture.place_file("ggml-medium.en.bin");
    ASSERT_TRUE(set_stt_platform_selection(fixture.services, "stt_hf_verified",
                                           "hf_stt::acct/faster-whisper-medium.en"));
    // The stored provider is that of the model behind the row, "stt_whisper", not the
    // "stt_hf_verified" of the request. The id is likewise the alias, here "medium.en", without
    // prefix or account name.
    const auto stored = fixture.stored();
    EXPECT_EQ(settings::field::selected_model(*stored), "medium.en");
    EXPECT_EQ(settings::field::selected_stt_model_id(*stored), "medium.en");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*stored), "stt_whisper");
    EXPECT_EQ(fixture.transcription->loads(), std::vector<std::string>{"medium.en"});
}

TEST(SttPlatformSelection, CollectionRowDownloadsItsModelFromTheServerThenSelectsIt) {
    test::FakeHttpServer server;
    server.on("GET", "/whisper/ggml-small.bin",
              test::ScriptedResponse{.content_type = "application/octet-stream",
                                     .body = "small ggml weights"});
    SelectionFixture fixture;
    fixture.harness.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL",
                                 server.base_url() + "/whisper/ggml-small.bin");
    // Download addresses are read when the catalogue is built.
    fixture.models = fixture.harness.manager();
    // The services still point at the manager built before the address was set, so they need the
    // new one as well.
    fixture.services.models = fixture.models;
    fixture.harness.settings_events.clear();

    ASSERT_TRUE(set_stt_platform_selection(fixture.services, "stt_hf_verified",
                                           "hf_stt::acct/faster-whisper-small"));
    // The file is checked right after the call, so the selection has to wait for the download to
    // finish before it returns.
    EXPECT_EQ(testing::read_text(fixture.harness.stt_dir() / "ggml-small.bin"),
              "small ggml weights");
    EXPECT_EQ(server.requests("GET", "/whisper/ggml-small.bin").size(), 1u);
    EXPECT_EQ(settings::field::selected_model(*fixture.stored()), "small");
    EXPECT_EQ(fixture.harness.settings_events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{"small"});

    // Already there: selected again without any traffic.
    ASSERT_TRUE(set_stt_platform_selection(fixture.services, "stt_whisper", "small"));
    // Counts requests of any kind to this server, so even a mere check of the remote file would
    // show up as a second one.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SttPlatformSelection, AFailedDownloadNamesTheModel) {
    test::FakeHttpServer server;
    server.on("GET", "/whisper/ggml-small.bin", test::ScriptedResponse{.status = 500});
    SelectionFixture fixture;
    fixture.harness.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL",
                                 server.base_url() + "/whisper/ggml-small.bin");
    // The first manager was built before the variable was set; a new one is needed for the
    // download to reach this server.
    fixture.models = fixture.harness.manager();
    fixture.services.models = fixture.models;

    const auto answer = set_stt_platform_selection(fixture.services, "stt_whisper", "small");
    ASSERT_FALSE(answer);
    // Just the start is compared, since the rest is the reason reported by the download itself.
    EXPECT_TRUE(answer.error().starts_with("Failed to download model 'small': ")) << answer.error();
    EXPECT_TRUE(fixture.transcription->loads().empty());
}

TEST(SttPlatformSelection, QwenRowsAreAcceptedUnderBothProviders) {
    // A downloaded snapshot folder makes the Qwen row ready without any traffic.
    SelectionFixture fixture;
    const auto qwen = fixture.models->get_model_info("mlx-qwen3-asr");
    ASSERT_TRUE(qwen);
    // For this row the filename is a folder, and a config.json inside it is enough for the rescan
    // below to count the snapshot as downloaded.
    testing::write_text(fixture.harness.stt_dir() / qwen->filename / "config.json", "{}");
    fixture.models->update_download_status();
    ASSERT_TRUE(fixture.models->get_model_info("mlx-qwen3-asr")->is_downloaded);

    for (const std::string provider : {"stt_qwen", "stt_mlx_audio"}) {
        ASSERT_TRUE(set_stt_platform_selection(fixture.services, provider, "mlx-qwen3-asr"))
            << provider;
        // Both provider names are accepted in the request, but "stt_mlx_audio" is what gets stored
        // either way, so code that reads the settings should not expect "stt_qwen" after this
        // call.
        EXPECT_EQ(settings::field::selected_stt_provider_id(*fixture.stored()), "stt_mlx_audio");
    }
}

}  // namespace
}  // namespace wim_dax::models
