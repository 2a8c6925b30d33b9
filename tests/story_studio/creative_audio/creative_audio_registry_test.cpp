/*
 * Checks the bookkeeping around model downloads: the progress payload, the registry of running
 * downloads with their cancel flags, and the helper that makes a script executable. The registry
 * functions take no object, so their state is shared by the whole process and outlives a test.
 * Each test that registers an id therefore unregisters it before it ends.
 */
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "platform/bridge/command_dispatcher.h"
#include "story_studio/creative_audio/creative_audio_commands.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(CreativeAudioRegistry, ProgressPayloadKeysInOrderAndNonFiniteAsNull) {
    // JSON has no notation for NaN or infinity, so these percentages have to reach the listener as
    // null, just like a missing one.
    const struct {
        std::optional<double> percentage;
        json expected;
    } cases[] = {
        {42.5, 42.5},
        {std::nullopt, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
        {-std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const auto& c : cases) {
        const auto payload = creative_audio_download_progress("audioldm2", "downloading-weights",
                                                              c.percentage, std::nullopt);
        // Comparing the dumped text makes the order of the keys count. The emitted event further
        // down is compared as plain json, which sorts its keys, so only the content matters there.
        EXPECT_EQ(payload.dump(), nlohmann::ordered_json({{"model_id", "audioldm2"},
                                                          {"phase", "downloading-weights"},
                                                          {"percentage", c.expected},
                                                          {"error", nullptr}})
                                      .dump());
    }
    wim_dax::test::EventRecorder events;
    emit_creative_audio_download_progress(events, "x", "failed", std::nullopt, "Boom.");
    EXPECT_EQ(events.payloads("creative-audio-download-progress"),
              std::vector<json>{json::parse(
                  R"({"model_id":"x","phase":"failed","percentage":null,"error":"Boom."})")});
}

TEST(CreativeAudioRegistry, OneIdRegistersOnceEvenWhenRacing) {
    constexpr int kThreads = 8;
    std::atomic<int> won{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            if (register_creative_audio_download("race-id")) {
                ++won;
            }
        });
    }
    // Clearing the vector joins every jthread, so all eight attempts are over before the count is
    // read. No thread unregisters the id, so a second success could only come from a race in the
    // registry.
    threads.clear();
    EXPECT_EQ(won.load(), 1);
    EXPECT_TRUE(active_creative_audio_download_ids().contains("race-id"));
    unregister_creative_audio_download("race-id");
    EXPECT_FALSE(active_creative_audio_download_ids().contains("race-id"));
    EXPECT_TRUE(register_creative_audio_download("race-id")) << "free again once removed";
    unregister_creative_audio_download("race-id");
}

TEST(CreativeAudioRegistry, CancelRaisesTheFlagAndEmitsOnlyForARunningDownload) {
    wim_dax::test::TempHome home;
    wim_dax::test::EventRecorder events;
    settings::SettingsService settings{
        {.store_path = {}, .secrets = {}, .events = &events, .store_options = {}}};
    const CreativeAudioServices services{settings, events};
    cancel_creative_audio_model_download(services, "audioldm2");
    EXPECT_TRUE(events.events().empty()) << "nothing to cancel, nothing said";

    // The caller that registers keeps this flag, and cancelling by id has to raise the very same
    // one; that is how a running download learns of the request.
    const auto flag = register_creative_audio_download("audioldm2");
    ASSERT_TRUE(flag);
    cancel_creative_audio_model_download(services, "audioldm2");
    EXPECT_TRUE((*flag)->load());
    EXPECT_EQ(
        events.payloads("creative-audio-download-progress"),
        std::vector<json>{json::parse(
            R"({"model_id":"audioldm2","phase":"cancelling","percentage":null,"error":null})")});
    unregister_creative_audio_download("audioldm2");
}

TEST(CreativeAudioRegistry, MakeExecutableAddsTheBitsAndIgnoresAMissingFile) {
    wim_dax::test::TempHome home;
    const fs::path script = home.root() / "install.sh";
    wim_dax::test::write_file(script, "#!/bin/sh\n");
    fs::permissions(script, static_cast<fs::perms>(0600), fs::perm_options::replace);
    make_executable(script);
    // The bits are added to those already set: 0600 with 0755 gives 0755, and below 04711 with
    // 0755 gives 04755, so the set-user-ID bit survives.
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
    fs::permissions(script, static_cast<fs::perms>(04711), fs::perm_options::replace);
    make_executable(script);
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::mask, static_cast<fs::perms>(04755))
        << "bits already there stay";
    // A missing file must neither throw nor be created.
    make_executable(home.root() / "missing.sh");
    EXPECT_FALSE(fs::exists(home.root() / "missing.sh"));
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio
