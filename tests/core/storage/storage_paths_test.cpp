#include "core/storage/storage_paths.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/model_storage_roots.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/temp_home.h"

namespace wim_dax::core {
namespace {

using test::write_file;

TEST(StoragePaths, DataDirectoryFollowsXdgAndHome) {
    test::TempHome home;
    EXPECT_EQ(app_data_dir().value(), home.data_dir() / "com.tavrolin.wimdax");
    EXPECT_EQ(stt_models_dir().value(), home.data_dir() / "com.tavrolin.wimdax/models/stt");
    EXPECT_EQ(app_log_dir().value(), home.data_dir() / "com.tavrolin.wimdax/logs");
    EXPECT_EQ(
        stable_audio3_runtime_dir().value(),
        home.data_dir() / "com.tavrolin.wimdax/models/creative-audio/runtime/stable-audio-3-mlx");

    home.set_env("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(app_data_dir().value(), home.home() / ".local/share/com.tavrolin.wimdax")
        << "a relative XDG_DATA_HOME is ignored, as the XDG rules say";
    EXPECT_EQ(legacy_models_root().value(), home.home() / "Apps/Models");
}

TEST(StoragePaths, StateAndRuntimeFoldersFollowXdg) {
    test::TempHome home;
    EXPECT_EQ(platform_state_dir().value(), home.state_dir() / "com.tavrolin.wimdax");
    EXPECT_EQ(platform_runtime_dir(), home.runtime_dir() / "com.tavrolin.wimdax");

    home.set_env("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(platform_state_dir().value(), home.home() / ".local/state/com.tavrolin.wimdax");
    home.set_env("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(platform_runtime_dir(), std::nullopt) << "no session folder is guessed";
    home.unset_env("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform_runtime_dir(), std::nullopt);
}

TEST(StoragePaths, PortableDetectionBesideTheExecutable) {
    const struct {
        const char* name;
        bool marker_is_folder;
        bool data_exists;
        bool portable;
    } cases[] = {
        {"marker file", false, false, true},
        {"marker folder", true, false, true},
        {"existing Data is used", false, true, true},
        {"no marker", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto folder = home.root() / "app";
        write_file(folder / "wim_dax", "");
        if (std::string_view(c.name) != "no marker") {
            if (c.marker_is_folder) {
                std::filesystem::create_directories(folder / "portable");
            } else {
                write_file(folder / "portable", "");
            }
        }
        if (c.data_exists) {
            write_file(folder / "Data" / "keep.txt", "x");
        }
        const auto detected = detect_portable_data_dir(folder / "wim_dax");
        EXPECT_EQ(detected.has_value(), c.portable);
        if (c.portable) {
            EXPECT_EQ(*detected, folder / "Data");
            EXPECT_TRUE(std::filesystem::is_directory(folder / "Data"));
        }
        if (c.data_exists) {
            EXPECT_TRUE(std::filesystem::exists(folder / "Data" / "keep.txt"));
        }
    }
}

TEST(StoragePaths, PortableBinaryAnnouncesItsDataFolderOnce) {
    test::TempHome home;
    const auto folder = home.root() / "portable-app";
    test::copy_program(WIM_DAX_BINARY, folder);
    write_file(folder / "portable", "");
    // Stopped once it runs; a fixed delay would be too short for a loaded machine.
    test::BackgroundProcess app({(folder / "wim_dax").string()});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, std::chrono::seconds(20)))
        << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(std::chrono::seconds(20)), 0) << app.output();
    const std::string output = app.output();
    const std::string line = "[portable] data dir: " + (folder / "Data").string() + "\n";
    EXPECT_TRUE(output.starts_with(line)) << output;
    EXPECT_EQ(output.find(line, line.size()), std::string::npos) << "said only once";
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Data"));

    std::ifstream log(folder / "Data" / "logs" / "wim_dax.log");
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(logged.find("[wim_dax][INFO] Running headless"), std::string::npos) << logged;
    std::vector<std::string> per_user;
    for (const auto& entry :
         std::filesystem::directory_iterator(home.data_dir() / "com.tavrolin.wimdax")) {
        per_user.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(per_user, std::vector<std::string>{"meetings"})
        << "only the meetings stay in the per-user folder";
    EXPECT_FALSE(std::filesystem::exists(folder / "Data" / "meetings"));
}

TEST(StoragePaths, UsablePaths) {
    test::TempHome home;
    write_file(home.root() / "full", "x");
    write_file(home.root() / "empty", "");
    std::filesystem::create_directories(home.root() / "folder");
    std::filesystem::create_symlink(home.root() / "missing", home.root() / "broken");
    EXPECT_TRUE(path_is_usable(home.root() / "full"));
    EXPECT_TRUE(path_is_usable(home.root() / "folder"));
    EXPECT_FALSE(path_is_usable(home.root() / "empty"));
    EXPECT_FALSE(path_is_usable(home.root() / "missing"));
    EXPECT_FALSE(path_is_usable(home.root() / "broken"));
}

TEST(ModelStorageRoots, ModelPathsMoveToTheConnectedDrive) {
    test::TempHome home;
    const auto local = home.root() / "data/models";
    const auto drive = home.root() / "drive/models";
    write_file(local / "stt/empty.bin", "");
    write_file(drive / "stt/empty.bin", "weights");
    write_file(drive / "stt/only-on-drive.bin", "weights");
    write_file(local / "stt/local.bin", "weights");

    store_model_storage_roots({});
    EXPECT_EQ(resolve_model_path(local / "stt/empty.bin"), std::nullopt);
    EXPECT_EQ(resolve_model_store_path(local / "stt/x").size(), 1u);

    ModelStorageRoots roots;
    roots.status.connected = true;
    roots.local_root = local;
    roots.active_root = drive;
    store_model_storage_roots(roots);

    using Found = std::optional<std::pair<std::filesystem::path, bool>>;
    EXPECT_EQ(resolve_model_path(local / "stt/empty.bin"),
              (Found{{drive / "stt/empty.bin", true}}));
    EXPECT_EQ(resolve_model_path(local / "stt/local.bin"),
              (Found{{local / "stt/local.bin", false}}));
    EXPECT_EQ(resolve_model_path(local / "stt/gone.bin"), std::nullopt);
    EXPECT_EQ(resolve_model_path(home.root() / "elsewhere/empty.bin"), std::nullopt);
    std::filesystem::remove_all(local);
    EXPECT_EQ(resolve_model_path(local), (Found{{drive, true}})) << "the root itself";
    EXPECT_EQ(resolve_model_path(home.root() / "data/modelsx"), std::nullopt)
        << "whole components only";

    EXPECT_EQ(
        resolve_model_store_path(local / "tts/store/voice"),
        (std::vector<std::filesystem::path>{local / "tts/store/voice", drive / "tts/store/voice"}));
    EXPECT_EQ(resolve_model_store_path(home.root() / "other/voice").size(), 1u);
    store_model_storage_roots({});
}

TEST(StorageLayout, PreparesTheModelTree) {
    test::TempHome home;
    ASSERT_TRUE(prepare_model_storage_layout());
    const auto models = app_data_dir().value() / "models";
    for (const char* folder :
         {"stt", "tts", "tts/store", "tts/packs", "tts/runtime", "tts/downloads", "llm",
          "llm/qwen3-cache", "llm/personaplex", "ocr", "speech-analysis", "creative-audio",
          "creative-audio/runtime", "creative-audio/downloads"}) {
        EXPECT_TRUE(std::filesystem::is_directory(models / folder)) << folder;
    }
    EXPECT_FALSE(std::filesystem::exists(models / "tts/store/hf")) << "made when first used";
    EXPECT_TRUE(prepare_model_storage_layout()) << "a second start changes nothing";
}

TEST(StorageLayout, AFolderThatCannotBeMadeEndsStartUp) {
    test::TempHome home;
    write_file(app_data_dir().value() / "models", "a file where the folder belongs");
    test::LogCapture logs;
    const auto prepared = prepare_model_storage_layout();
    ASSERT_FALSE(prepared);
    const std::string prefix = "Failed to create '" + (app_data_dir().value() / "models").string();
    EXPECT_TRUE(prepared.error().starts_with(prefix + "': ")) << prepared.error();
    EXPECT_EQ(logs.count(log::Level::Warn, prefix), 1u);
}

}  // namespace
}  // namespace wim_dax::core
