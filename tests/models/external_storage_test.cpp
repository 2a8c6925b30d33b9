// The external model drive: where its models root is, what the status says, and how the program
// follows a drive that is mounted or pulled.
#include "models/external_model_storage.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "models/external_storage_refresh.h"
#include "models/local_llm_server.h"
#include "selection_fixture.h"
#include "settings/field/external_model_storage_auto_detect.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/external_model_storage_path.h"
#include "settings/field/history_limit.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "support/log_capture.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void make_folder(const fs::path& path) {
    fs::create_directories(path);
}

// A temporary folder of drives, standing in for the mount folders, and settings to match.
class ExternalStorage : public ::testing::Test {
protected:
    void SetUp() override {
        make_folder(volumes_);
        fixture_.harness.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes_.string());
        core::store_model_storage_roots({});
    }
    void TearDown() override {
        stop_external_model_storage_watcher();
        core::store_model_storage_roots({});
    }

    void configure(bool enabled, std::optional<std::string> path, bool auto_detect = true) {
        auto settings = fixture_.stored();
        settings::field::external_model_storage_enabled(*settings) = enabled;
        settings::field::external_model_storage_auto_detect(*settings) = auto_detect;
        settings::field::external_model_storage_path(*settings) = std::move(path);
        settings::write_copy(fixture_.harness.settings(), settings);
    }
    core::ModelStorageRoots compute() {
        return compute_external_model_storage_status(*fixture_.stored());
    }
    fs::path drive_root(const std::string& drive) const {
        return volumes_ / drive / "WimDax" / "app-support" / "models";
    }
    std::vector<std::string> names() const { return fixture_.harness.settings_events.names(); }

    testing::SelectionFixture fixture_;
    fs::path volumes_ = fixture_.harness.home.root() / "volumes";
};

TEST_F(ExternalStorage, ADriveWithTheAppLayoutGivesTheSevenKeyStatus) {
    testing::write_text(drive_root("T7") / "stt" / "ggml-base.bin", "weights");
    configure(true, std::nullopt);

    const auto roots = compute();

    const nlohmann::ordered_json expected{{"enabled", true},
                                          {"auto_detect", true},
                                          {"connected", true},
                                          {"configured_path", nullptr},
                                          {"resolved_path", drive_root("T7").string()},
                                          {"volume_name", "T7"},
                                          {"model_count", 1}};
    EXPECT_EQ(to_json(roots.status).dump(), expected.dump());
    EXPECT_EQ(roots.active_root, drive_root("T7"));
    EXPECT_EQ(roots.local_root, fixture_.harness.data_dir() / "models");
}

TEST_F(ExternalStorage, ConfiguredPaths) {
    const auto base = fixture_.harness.home.root() / "configured";
    make_folder(base / "T7" / "WimDax" / "app-support" / "models" / "stt");
    make_folder(base / "only-models" / "models" / "tts");
    make_folder(base / "itself" / "stt");
    make_folder(base / "empty-models" / "models");
    make_folder(base / "ModelDrive" / "stt");
    testing::write_text(base / "a-file", "not a folder");
    make_folder(volumes_ / "T7" / "WimDax" / "app-support" / "models" / "stt");

    struct Case {
        std::string configured;
        bool connected;
        std::optional<fs::path> resolved;
        std::optional<std::string> volume;
    };
    const std::vector<Case> cases{
        {(volumes_ / "T7").string(), true, volumes_ / "T7" / "WimDax" / "app-support" / "models",
         "T7"},
        {(base / "only-models").string(), true, base / "only-models" / "models", "models"},
        {(base / "itself").string(), true, base / "itself", "itself"},
        {(base / "empty-models").string(), true, base / "empty-models" / "models", "models"},
        {(base / "ModelDrive").string(), true, base / "ModelDrive", "ModelDrive"},
        {(base / "missing").string(), false, std::nullopt, std::nullopt},
        {(base / "a-file").string(), false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        configure(true, "  " + c.configured + "\t", /*auto_detect=*/false);
        const auto roots = compute();
        EXPECT_EQ(roots.status.configured_path, c.configured);
        EXPECT_EQ(roots.status.connected, c.connected) << c.configured;
        EXPECT_EQ(roots.status.resolved_path,
                  c.resolved ? std::optional(c.resolved->string()) : std::nullopt);
        EXPECT_EQ(roots.status.volume_name, c.volume) << c.configured;
        EXPECT_EQ(roots.active_root, c.connected ? c.resolved : std::nullopt);
    }

    configure(false, "  " + (base / "itself").string() + " ");
    const auto disabled = compute();
    EXPECT_FALSE(disabled.status.enabled);
    EXPECT_FALSE(disabled.status.connected);
    EXPECT_EQ(disabled.status.configured_path, (base / "itself").string());
    EXPECT_FALSE(disabled.status.resolved_path);
    EXPECT_EQ(disabled.status.model_count, 0u);
}

TEST_F(ExternalStorage, CountsWeightFilesAndBundlesSevenLevelsDeep) {
    const auto root = fixture_.harness.home.root() / "root";
    testing::write_text(root / "a.GGUF", "w");
    testing::write_text(root / "b.onnx", "w");
    testing::write_text(root / "whisper" / "config.json", "{}");
    testing::write_text(root / "whisper" / "inside.bin", "counted with its bundle");
    testing::write_text(root / "readme.txt", "no");
    testing::write_text(root / ".hidden.bin", "no");
    testing::write_text(root / "__MACOSX" / "c.bin", "no");
    testing::write_text(root / "noext", "no");
    EXPECT_EQ(count_models(root), 3u);

    const auto deep = fixture_.harness.home.root() / "deep";
    fs::path six = deep;
    for (int level = 1; level <= 6; ++level) {
        six /= "d" + std::to_string(level);
    }
    testing::write_text(six / "six.bin", "counted: the root and six levels below");
    testing::write_text(six / "d7" / "seven.bin", "too deep");
    EXPECT_EQ(count_models(deep), 1u);
}

TEST_F(ExternalStorage, TheDriveScanSkipsSystemDrivesAndPrefersMoreModels) {
    for (const std::string skipped : {"Macintosh HD", "TimeMachine Backups", ".hidden"}) {
        testing::write_text(drive_root(skipped) / "stt" / "a.bin", "w");
        testing::write_text(drive_root(skipped) / "stt" / "b.bin", "w");
    }
    make_folder(volumes_ / "Plain" / "Apps" / "Models" / "WimDax" / "tts");
    configure(true, std::nullopt);
    auto roots = compute();
    EXPECT_EQ(roots.status.resolved_path,
              (volumes_ / "Plain" / "Apps" / "Models" / "WimDax").string());
    EXPECT_EQ(roots.status.volume_name, "Plain");

    testing::write_text(drive_root("Alpha") / "stt" / "a.bin", "w");
    testing::write_text(drive_root("Zulu") / "stt" / "a.bin", "w");
    roots = compute();
    EXPECT_EQ(roots.status.volume_name, "Zulu") << "a tie goes to the path sorted last";

    testing::write_text(drive_root("Alpha") / "stt" / "b.bin", "w");
    roots = compute();
    EXPECT_EQ(roots.status.volume_name, "Alpha");
    EXPECT_EQ(roots.status.model_count, 2u);
}

TEST_F(ExternalStorage, LocationOfAPath) {
    const auto local = fixture_.harness.data_dir() / "models";
    core::store_model_storage_roots({.status = {.enabled = true, .connected = true},
                                     .local_root = local,
                                     .active_root = drive_root("T7")});
    EXPECT_EQ(storage_location_for_path(local / "stt" / "a.bin"), ModelStorageLocation::Local);
    EXPECT_EQ(storage_location_for_path(drive_root("T7") / "stt"), ModelStorageLocation::External);
    EXPECT_EQ(storage_location_for_path("/elsewhere/a.bin"), std::nullopt);
    EXPECT_EQ(storage_location_for_path(local.string() + "-other/a.bin"), std::nullopt)
        << "compared component by component";
}

TEST_F(ExternalStorage, DrivePathsLieBelowAVolumeRootOrAFixedDriveFolder) {
    for (const auto& [path, on_drive] : std::vector<std::pair<fs::path, bool>>{
             {volumes_ / "T7" / "model.gguf", true},
             {"/mnt/usb/model.gguf", true},
             {"/media/usb/model.gguf", true},
             {"/mntx/model.gguf", false},
             {volumes_.string() + "-other/model.gguf", false},
             {fixture_.harness.home.root() / "model.gguf", false}}) {
        EXPECT_EQ(is_on_external_drive(path), on_drive) << path;
    }
}

// A server whose model lay on the drive: it stops when asked.
class ScriptedLlmServer final : public LocalLlmServer {
public:
    bool stop_if_model_on_external_drive() override {
        ++asked;
        const bool was_running = running;
        running = false;
        return was_running;
    }
    bool running = true;
    int asked = 0;
};

class ExternalStorageRefresh : public ExternalStorage {
protected:
    void SetUp() override {
        ExternalStorage::SetUp();
        configure(true, std::nullopt);
    }
    // The drive with the selected model, connected and announced.
    void connect_with_selected_drive_model() {
        testing::write_text(drive_root("T7") / "stt" / "ggml-base.bin", "weights");
        refresh_external_storage_state(fixture_.services);
        ASSERT_TRUE(fixture_.models->get_model_info("base")->is_downloaded);
        fixture_.select("base");
        fixture_.harness.settings_events.clear();
    }
    void pull_drive() { fs::remove_all(volumes_ / "T7"); }
    std::vector<nlohmann::json> disconnects() const {
        return fixture_.harness.settings_events.payloads("external-model-storage-disconnected");
    }
};

TEST_F(ExternalStorageRefresh, NothingChangedSendsNothing) {
    refresh_external_storage_state(fixture_.services);
    fixture_.harness.settings_events.clear();
    refresh_external_storage_state(fixture_.services);
    EXPECT_TRUE(names().empty());
}

TEST_F(ExternalStorageRefresh, PullingTheDriveFallsBackToALocalWhisperModel) {
    fixture_.place_file("ggml-tiny.bin");
    connect_with_selected_drive_model();
    ScriptedLlmServer llm;
    fixture_.services.local_llm = std::shared_ptr<LocalLlmServer>(&llm, [](LocalLlmServer*) {});
    test::LogCapture logs;
    pull_drive();

    const auto status = refresh_external_storage_state(fixture_.services);

    EXPECT_FALSE(status.connected);
    EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), "tiny");
    EXPECT_EQ(settings::field::selected_stt_model_id(*fixture_.stored()), "tiny");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*fixture_.stored()), "stt_whisper");
    EXPECT_TRUE(
        logs.contains("Fell back to local STT model 'tiny' after external storage disconnect"));
    EXPECT_FALSE(llm.running);
    EXPECT_EQ(llm.asked, 1);
    const nlohmann::json expected{{"volume_name", "T7"}, {"fell_back", true}};
    EXPECT_EQ(disconnects(), std::vector<nlohmann::json>{expected});
    EXPECT_EQ(fixture_.harness.settings_events.payloads("external-model-storage-changed")
                  .at(0)["connected"],
              false);

    fixture_.harness.settings_events.clear();
    refresh_external_storage_state(fixture_.services);
    EXPECT_TRUE(names().empty()) << "a disconnect is handled once";
}

TEST_F(ExternalStorageRefresh, PullingTheDriveWithoutALocalModelEmptiesTheSelection) {
    connect_with_selected_drive_model();
    pull_drive();
    refresh_external_storage_state(fixture_.services);
    const auto stored = fixture_.stored();
    EXPECT_EQ(settings::field::selected_model(*stored), "");
    EXPECT_EQ(settings::field::selected_stt_model_id(*stored), "");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*stored), "");
    const nlohmann::json expected{{"volume_name", "T7"}, {"fell_back", false}};
    EXPECT_EQ(disconnects(), std::vector<nlohmann::json>{expected});
}

// A drive and the built-in recogniser, with the drive's model selected.
class DriveAndBuiltInRecogniser : public ExternalStorageRefresh {
protected:
    void SetUp() override {
        ExternalStorageRefresh::SetUp();
        auto settings = builtin_.stored();
        settings::field::external_model_storage_enabled(*settings) = true;
        settings::write_copy(builtin_.harness.settings(), settings);
        builtin_.harness.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes_.string());
    }
    testing::SelectionFixture builtin_{{.apple_speech_available = [] { return true; }}};
};

TEST_F(DriveAndBuiltInRecogniser, PullingTheDriveFallsBackToALocalWhisperFileFirst) {
    builtin_.place_file("ggml-tiny.bin");
    testing::write_text(drive_root("T7") / "stt" / "ggml-base.bin", "weights");
    refresh_external_storage_state(builtin_.services);
    builtin_.select("base");
    pull_drive();

    refresh_external_storage_state(builtin_.services);
    EXPECT_EQ(settings::field::selected_model(*builtin_.stored()), "tiny");
}

TEST_F(DriveAndBuiltInRecogniser, ADriveWithAModelTakesOverFromAnAutomaticBuiltInChoice) {
    builtin_.select("apple-speech-analyzer", "stt_apple_speech");
    testing::write_text(drive_root("T7") / "stt" / "drive-voice.bin", "custom weights");

    refresh_external_storage_state(builtin_.services);
    EXPECT_EQ(settings::field::selected_model(*builtin_.stored()), "drive-voice");
    EXPECT_EQ(builtin_.harness.settings_events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{"drive-voice"});
}

TEST_F(ExternalStorageRefresh, AppleSpeechIsKeptWhenTheDriveGoes) {
    testing::SelectionFixture apple({.apple_speech_available = [] { return true; }});
    apple.harness.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes_.string());
    auto settings = apple.stored();
    settings::field::external_model_storage_enabled(*settings) = true;
    settings::write_copy(apple.harness.settings(), settings);
    make_folder(drive_root("T7") / "stt");
    refresh_external_storage_state(apple.services);
    apple.select("apple-speech-analyzer", "stt_apple_speech");
    apple.harness.settings_events.clear();
    pull_drive();

    refresh_external_storage_state(apple.services);

    EXPECT_EQ(apple.harness.settings_events.names(),
              std::vector<std::string>{"external-model-storage-changed"});
    EXPECT_EQ(settings::field::selected_model(*apple.stored()), "apple-speech-analyzer");
}

TEST_F(ExternalStorageRefresh, DriveCustomModelsLeaveAndComeBackTaggedExternal) {
    testing::write_text(drive_root("T7") / "stt" / "drive-voice.bin", "custom weights");
    refresh_external_storage_state(fixture_.services);
    auto listed = fixture_.models->get_model_info("drive-voice");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->is_custom);
    EXPECT_EQ(listed->storage_location, ModelStorageLocation::External);

    const auto moved = fixture_.harness.home.root() / "unplugged";
    fs::rename(volumes_ / "T7", moved);
    refresh_external_storage_state(fixture_.services);
    EXPECT_FALSE(fixture_.models->get_model_info("drive-voice"));

    fs::rename(moved, volumes_ / "T7");
    refresh_external_storage_state(fixture_.services);
    listed = fixture_.models->get_model_info("drive-voice");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->storage_location, ModelStorageLocation::External);
}

TEST_F(ExternalStorageRefresh, WithoutAModelManagerTheDisconnectIsStillAnnounced) {
    make_folder(drive_root("T7") / "stt");
    fixture_.services.models = nullptr;
    refresh_external_storage_state(fixture_.services);
    pull_drive();
    refresh_external_storage_state(fixture_.services);
    const nlohmann::json expected{{"volume_name", "T7"}, {"fell_back", false}};
    EXPECT_EQ(disconnects(), std::vector<nlohmann::json>{expected});
}

TEST_F(ExternalStorageRefresh, SettingTheFolder) {
    configure(false, "/somewhere");
    const auto folder = fixture_.harness.home.root() / "folder";
    make_folder(folder / "stt");

    auto status = set_external_model_storage_path(fixture_.services, " " + folder.string() + " ");
    EXPECT_TRUE(settings::field::external_model_storage_enabled(*fixture_.stored()));
    EXPECT_EQ(settings::field::external_model_storage_path(*fixture_.stored()), folder.string());
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->connected);

    configure(false, folder.string());
    status = set_external_model_storage_path(fixture_.services, "   ");
    EXPECT_FALSE(settings::field::external_model_storage_path(*fixture_.stored()));
    EXPECT_FALSE(settings::field::external_model_storage_enabled(*fixture_.stored()))
        << "left as it was";
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->connected);
}

// The folder is checked at each use: one that others may write since it was chosen is not read
// from, neither the models below it nor the folder as a whole, and the sentence is logged.
TEST_F(ExternalStorageRefresh, AFolderOthersMayChangeSinceItWasChosenIsNotUsed) {
    const auto folder = fixture_.harness.home.root() / "own";
    testing::write_text(folder / "stt" / "ggml-base.bin", "weights");
    fs::permissions(folder, fs::perms(0755));
    ASSERT_TRUE(set_external_model_storage_path(fixture_.services, folder.string()));
    const auto local = fixture_.harness.data_dir() / "models" / "stt" / "ggml-base.bin";
    ASSERT_EQ(core::resolve_model_path(local), std::pair(folder / "stt" / "ggml-base.bin", true));

    fs::permissions(folder / "stt", fs::perms(0777));
    test::LogCapture logs;
    EXPECT_EQ(core::resolve_model_path(local), std::nullopt) << "refused before any refresh";
    EXPECT_EQ(core::resolve_model_store_path(local.parent_path()).size(), 1u);
    const std::string sentence = "The folder " + (folder / "stt").string() +
                                 " is writable by other users, so Wim Dax does not read models "
                                 "from it.";
    EXPECT_TRUE(logs.contains(sentence));

    fs::permissions(folder / "stt", fs::perms(0755));
    fs::permissions(folder, fs::perms(0777));
    EXPECT_FALSE(refresh_external_storage_state(fixture_.services).connected);
    EXPECT_EQ(core::model_storage_roots().refusal,
              "The folder " + folder.string() +
                  " is writable by other users, so Wim Dax does not read models from it.");
    EXPECT_EQ(settings::field::external_model_storage_path(*fixture_.stored()), folder.string())
        << "kept";
    EXPECT_EQ(set_external_model_storage_path(fixture_.services, folder.string()).error(),
              *core::model_storage_roots().refusal);
}

TEST_F(ExternalStorageRefresh, SettingTheFolderWhileOtherSettingsChangeLosesNeither) {
    configure(false, std::nullopt);
    auto& settings = fixture_.harness.settings();
    const auto limit_before = settings::field::history_limit(settings);
    const auto root = fixture_.harness.home.root();
    std::thread folders([&] {
        for (int i = 0; i < 200; ++i) {
            (void)set_external_model_storage_path(
                fixture_.services, (root / ("folder-" + std::to_string(i))).string());
        }
    });
    std::thread counts([&] {
        for (int i = 0; i < 200; ++i) {
            settings.update_settings(
                [](settings::AppSettings& s) { ++settings::field::history_limit(s); });
        }
    });
    folders.join();
    counts.join();
    EXPECT_EQ(settings::field::history_limit(*fixture_.stored()), limit_before + 200);
    EXPECT_EQ(settings::field::external_model_storage_path(*fixture_.stored()),
              (root / "folder-199").string());
}

TEST_F(ExternalStorageRefresh, TheWatcherAnnouncesADriveMountedLater) {
    refresh_external_storage_state(fixture_.services);
    fixture_.harness.settings_events.clear();
    ASSERT_TRUE(external_model_storage_watcher_thread(fixture_.services));
    EXPECT_FALSE(external_model_storage_watcher_thread(fixture_.services)) << "one watcher only";

    const auto mounted = std::chrono::steady_clock::now();
    make_folder(drive_root("T7") / "stt");
    ASSERT_TRUE(
        fixture_.harness.settings_events.wait_for("external-model-storage-changed", 1, 60s));
    const auto waited = std::chrono::steady_clock::now() - mounted;
    EXPECT_GE(waited, 1500ms) << "announced by a tick, two seconds after the start";
    EXPECT_LE(waited, 20s) << "a hang guard, ten times the tick";
    EXPECT_EQ(fixture_.harness.settings_events.payloads("external-model-storage-changed")
                  .at(0)["volume_name"],
              "T7");
}

}  // namespace
}  // namespace wim_dax::models
