// The application itself, started without windows, picks a model for dictation.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "settings/settings_copy.h"
#include "support/background_process.h"
#include "support/build_paths.h"

namespace wim_dax::models {
namespace {

// The last argument of parse turns exceptions off, so text that is not whole JSON, such as a store
// caught half written, gives an empty string. So does a store without "settings" or without
// "selected_model". This lets wait_for_selection poll the file while the application may be
// writing it.
std::string stored_selection(const std::filesystem::path& store) {
    const auto stored = nlohmann::json::parse(testing::read_text(store), nullptr, false);
    if (stored.is_discarded() || !stored.contains("settings")) {
        return {};
    }
    return stored["settings"].value("selected_model", "");
}

// Reads the store about every 100 ms until the wanted id shows up or the time is over. It returns
// the last id seen rather than a yes or no, so a failed comparison prints what was really stored.
// The store is read at least once, even with a timeout of zero.
std::string wait_for_selection(const std::filesystem::path& store, const std::string& wanted,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string seen = stored_selection(store);
    while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = stored_selection(store);
    }
    return seen;
}

TEST(ModelStartup, HeadlessApplicationSelectsACustomWhisperFile) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    home.override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");  // no system recogniser to go first
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    // The id of a custom file is its name without the extension: my-voice.bin is expected below as
    // "my-voice".
    testing::write_text(data / "models" / "stt" / "my-voice.bin", "custom ggml weights");

    const auto run = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
    ASSERT_TRUE(run.ready) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;

    const auto stored = nlohmann::json::parse(testing::read_text(data / "settings_store.json"));
    EXPECT_EQ(stored["settings"]["selected_model"], "my-voice") << run.output;
    EXPECT_EQ(stored["settings"]["selected_stt_model_id"], "my-voice");
    EXPECT_EQ(stored["settings"]["selected_stt_provider_id"], "stt_whisper");
}

TEST(ModelStartup, APlacedWhisperFileIsSelectedOverTheBuiltInRecogniserOnTheNextStart) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    const auto store = data / "settings_store.json";

    const auto first = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
    ASSERT_TRUE(first.ready) << first.output;
    // Needed for the last check to mean something: the second start must find a stored built-in
    // selection that it then replaces. Both starts share one home, so the second reads the store
    // the first one left.
    ASSERT_EQ(stored_selection(store), "apple-speech-analyzer")
        << "a fresh home starts with the offline recogniser\n"
        << first.output;

    testing::write_text(data / "models" / "stt" / "my-voice.bin", "custom ggml weights");
    const auto next = test::run_until_ready({WIM_DAX_BINARY}, test::kAppStartedLine);
    ASSERT_TRUE(next.ready) << next.output;
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_EQ(stored_selection(store), "my-voice") << next.output;
}

// With and without the built-in recogniser, the local Whisper file takes over.
TEST(ModelStartup, HeadlessApplicationFollowsThePulledModelDrive) {
    for (const bool builtin_recogniser : {false, true}) {
        SCOPED_TRACE(builtin_recogniser ? "with the built-in recogniser" : "Whisper files only");
        testing::ModelHarness harness;
        harness.home.unset_env("DISPLAY");
        harness.home.unset_env("WAYLAND_DISPLAY");
        if (!builtin_recogniser) {
            harness.home.override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");
        }
        const auto volumes = harness.home.root() / "volumes";
        harness.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
        const auto drive = volumes / "T7";
        // "base" exists only on the drive and "tiny" only in the local folder, so the stored id
        // tells which of the two places the application is using.
        testing::write_text(drive / "WimDax" / "app-support" / "models" / "stt" / "ggml-base.bin",
                            "weights on the drive");
        testing::write_text(harness.stt_dir() / "ggml-tiny.bin", "local weights");
        auto settings = settings::read_copy(harness.settings());
        settings::field::external_model_storage_enabled(*settings) = true;
        settings::field::selected_model(*settings) = "base";
        settings::field::selected_stt_model_id(*settings) = "base";
        settings::field::selected_stt_provider_id(*settings) = "stt_whisper";
        settings::write_copy(harness.settings(), settings);
        // The application is a separate process and reads the store from disk, so the settings
        // must be written out before it starts.
        harness.settings().flush();

        test::BackgroundProcess app({WIM_DAX_BINARY});
        ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, std::chrono::seconds(20)))
            << app.output();
        // Past start-up and a watcher tick, the drive's model is still the one in use.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        // Polling with wait_for_selection would prove nothing here: "base" was stored before the
        // start, so it would return at once. The fixed sleep gives a wrong switch time to happen.
        EXPECT_EQ(stored_selection(harness.store_path()), "base") << app.output();

        // Renaming takes the whole drive away in one step, as unplugging does, while the local
        // "tiny" stays in place to fall back on.
        std::filesystem::rename(drive, harness.home.root() / "unplugged");
        EXPECT_EQ(wait_for_selection(harness.store_path(), "tiny", std::chrono::seconds(10)),
                  "tiny")
            << app.output();
        app.send_signal(SIGTERM);
        // Exit code 0 shows that the application handled SIGTERM and shut down in order, rather
        // than being killed by the signal.
        EXPECT_EQ(app.wait(std::chrono::seconds(20)), 0) << app.output();
    }
}

}  // namespace
}  // namespace wim_dax::models
