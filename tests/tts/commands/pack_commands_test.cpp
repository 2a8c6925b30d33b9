// The voice pack commands through the command router, over a core whose installer holds until
// it is let go or cancelled; the progress events as the pages receive them.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/setting_commands_fixture.h"
#include "models/download_progress.h"
#include "speech_core_fake.h"
#include "tts/commands/pack_commands.h"
#include "tts/commands/tts_commands.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts::commands {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
constexpr auto kEvent = "tts-hf-download-progress";

// Registers the real commands over a fake core, with the task group that runs the downloads kept
// at hand. A test can thus hold an install, release it or stop the whole group and then compare
// the events with the expected ones.
class TtsPackCommands : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    // The downloads use the core and the events: they end before those go.
    ~TtsPackCommands() override { downloads_->stop_and_join(); }
    void SetUp() override {
        ASSERT_TRUE(
            register_tts_commands(dispatcher_, core_, settings_, events_, downloads_).has_value());
    }
    // Builds a complete progress event for "pack-a". The events in these tests carry no file or
    // byte counts, so those fields are null, but they must be present because whole objects are
    // compared.
    json event(const std::string& stage, json error = nullptr) {
        return {{"repo_id", "pack-a"},    {"stage", stage},        {"file", nullptr},
                {"file_index", nullptr},  {"file_count", nullptr}, {"downloaded_bytes", nullptr},
                {"total_bytes", nullptr}, {"error", error}};
    }
    // The download runs on another thread, so the test has to wait until the installer was
    // entered. The deadline only guards against a hang. A failed ASSERT in here leaves this helper
    // but not the test that called it.
    void wait_for_installs(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (core_.installs().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(core_.installs().size(), count);
    }
    FakeSpeechCore core_{settings_};
    // The group is shared with the registered commands, so stopping it through this pointer also
    // stops the downloads that they started.
    std::shared_ptr<threads::TaskGroup> downloads_ = std::make_shared<threads::TaskGroup>();
};

TEST_F(TtsPackCommands, TheListHoldsThePacksThenTheQwenModel) {
    const auto packs = ok("get_available_tts_packs");
    ASSERT_EQ(packs.size(), sherpa_packs().size() + 1);
    EXPECT_EQ(packs.back()["id"], "qwen3-0.6b-base");
    std::vector<std::string> keys;
    for (const auto& [key, value] : packs[0].items()) {
        keys.push_back(key);
    }
    // The keys are compared in the order in which they arrive. This order is not alphabetical, so
    // the answer must keep the order in which the fields were written.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "locale", "voice_id", "archive_name",
                                              "source_url", "installed"}));
}

TEST_F(TtsPackCommands, ADownloadIsFollowedByItsEventsAndCannotRunTwice) {
    // The id counts as missing when it holds nothing but blanks.
    refused("download_tts_pack", {{"packId", "  "}}, "TTS pack id is required.");

    // The command answers with null at once, while the installer is still held. Success here means
    // that the download was started, not that it is done.
    EXPECT_EQ(ok("download_tts_pack", {{"packId", "pack-a"}}), nullptr);
    wait_for_installs(1);
    // The fake notes the name of the thread along with the pack, which shows that the install does
    // not run on the caller's thread.
    EXPECT_EQ(core_.installs()[0], "pack-a on tts-command-download-pack");
    const auto second = call("download_tts_pack", {{"packId", "pack-a"}});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "TTS pack 'pack-a' is already downloading.");
    // The one event is the first download's "preparing". The refused second call must not send
    // any.
    EXPECT_EQ(events_.count(kEvent), 1u);

    // The cancel goes through the shared register by domain and key and does not touch the core.
    // It ends the held install, and the pages get that as a "failed" event.
    ASSERT_TRUE(models::cancel_artifact_download_by_key("tts", "pack-a").has_value());
    ASSERT_TRUE(events_.wait_for(kEvent, 2, 30s));
    EXPECT_EQ(events_.payloads(kEvent),
              (std::vector<json>{event("preparing"), event("failed", "Download cancelled.")}));

    // The key is free again: a third download starts, and fails or completes by the installer.
    for (const auto& [answer, last] :
         {std::pair{std::expected<void, std::string>(std::unexpected(std::string("boom"))),
                    event("failed", "boom")},
          std::pair{std::expected<void, std::string>(), event("complete")}}) {
        // Events are cleared so that each round again waits for exactly two. The list of installs
        // is not cleared, so the next line but one takes its size as the base for the wait.
        events_.clear();
        core_.hold_installs();
        const auto before = core_.installs().size();
        EXPECT_EQ(ok("download_tts_pack", {{"packId", "pack-a"}}), nullptr);
        wait_for_installs(before + 1);
        core_.release_installs(answer);
        ASSERT_TRUE(events_.wait_for(kEvent, 2, 30s));
        EXPECT_EQ(events_.payloads(kEvent), (std::vector<json>{event("preparing"), last}));
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::optional<models::CancelFlag> free;
    // A successful try registers the key for the test itself. It must be given back below, because
    // the register is not part of the fixture and a key left in it would block later downloads of
    // the pack.
    while (!(free = models::try_register_artifact_download("tts", "pack-a")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(free.has_value());
    models::unregister_artifact_download("tts", "pack-a");
}

// The app stops the downloads at quit: the one under way is cancelled, and it has told the
// pages so by the time the stop returns.
TEST_F(TtsPackCommands, StoppingTheDownloadsCancelsTheOneUnderWayAndWaitsForIt) {
    core_.hold_installs();
    EXPECT_EQ(ok("download_tts_pack", {{"packId", "pack-a"}}), nullptr);
    wait_for_installs(1);
    // No wait is needed before the events are read: when this returns, the download has ended and
    // has sent its last event.
    downloads_->stop_and_join();
    EXPECT_EQ(events_.payloads(kEvent),
              (std::vector<json>{event("preparing"), event("failed", "Download cancelled.")}));
    // A stopped group stays stopped, so a new download fails at the start of its thread. The
    // message differs from the one for a pack that is already downloading, so the key was free
    // again.
    const auto refused = call("download_tts_pack", {{"packId", "pack-a"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Failed to start TTS download thread: The task group has stopped.");
}

TEST_F(TtsPackCommands, AThreadThatCannotStartLeavesNothingRegistered) {
    // A separate group is stopped and passed to the function directly, which leaves the fixture's
    // own group running.
    threads::TaskGroup stopped;
    stopped.stop_and_join();
    const auto refused = download_tts_pack(core_, events_, "pack-b", stopped);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Failed to start TTS download thread: The task group has stopped.");
    // Not even "preparing" is sent, so the pages never see a download that did not start.
    EXPECT_EQ(events_.count(kEvent), 0u);
    // The key can be taken at once, without polling, because the failed start has already given it
    // back by the time the call returns.
    const auto free = models::try_register_artifact_download("tts", "pack-b");
    EXPECT_TRUE(free.has_value());
    models::unregister_artifact_download("tts", "pack-b");
}

}  // namespace
}  // namespace wim_dax::tts::commands
