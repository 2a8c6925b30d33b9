// The memory commands of the settings screens through the router: the unload timeout as
// stored, the load status around a manual unload, and the memory figures with a fake sidecar.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/file_transcription/model_memory_commands.h"
#include "commands/setting_commands_fixture.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/fake_http_server.h"

namespace wim_dax::commands::file_transcription {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A sidecar manager that starts no process. Its start and port calls report success at once, and
// the backend and child pid are whatever the test put there, so the memory command can be driven
// through its cases without a real child.
class HeldSidecar final : public stt::SidecarManager {
public:
    explicit HeldSidecar(stt::SpeechBackend backend) : backend_(backend) {}
    stt::SpeechBackend speech_backend() const override { return backend_; }
    std::expected<void, std::string> free_sidecar_port(std::uint16_t) override { return {}; }
    std::expected<void, std::string> ensure_mlx_audio_running() override { return {}; }
    std::expected<void, std::string> start_mlx_audio() override { return {}; }
    std::expected<void, std::string> start_speech_runtime() override { return {}; }
    std::optional<std::uint32_t> held_child_pid() const override { return pid; }

    // Public so that a test can set it between two commands. While it is empty no child is held,
    // and the command answers null for both the sidecar's pid and its memory.
    std::optional<std::uint32_t> pid;

private:
    stt::SpeechBackend backend_;
};

class ModelMemoryCommandsTest : public test::SettingCommandsTest {
protected:
    void SetUp() override {
        change([](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        // The settings pointer is made by aliasing an empty shared_ptr, so it points at the
        // fixture's settings_ without owning it. Nothing is deleted through it, and settings_ has
        // to outlive every use of the services.
        services_ = std::make_shared<ModelMemoryServices>(ModelMemoryServices{
            .settings =
                std::shared_ptr<settings::SettingsService>(std::shared_ptr<void>(), &settings_),
            .main = std::make_shared<stt::TranscriptionManager>(main_.manager()),
            .files = std::make_shared<stt::TranscriptionManager>(files_.manager()),
            .sidecar = sidecar_,
            .mlx_audio_models_url = server_.base_url() + "/v1/models",
            .listen_prepare_url = server_.base_url() + "/listen/prepare"});
        ASSERT_TRUE(register_model_memory_commands(dispatcher_, services_));
    }

    stt::testing::ManagerHarness main_;
    stt::testing::ManagerHarness files_;
    wim_dax::test::FakeHttpServer server_;
    std::shared_ptr<HeldSidecar> sidecar_ =
        std::make_shared<HeldSidecar>(stt::SpeechBackend::MlxAudio);
    // Kept by the fixture as well as handed to the registration, so a test can swap a member
    // later. The older-runtime test replaces the sidecar this way and expects the next command to
    // use the new one.
    std::shared_ptr<ModelMemoryServices> services_;
};

TEST_F(ModelMemoryCommandsTest, TheTimeoutIsStoredByItsExactName) {
    EXPECT_TRUE(ok("set_model_unload_timeout", {{"timeout", "min10"}}).is_null());
    EXPECT_EQ(stored()["model_unload_timeout"], "min10");
    const std::string prefix = "invalid args `timeout` for command `set_model_unload_timeout`: ";
    const std::string names =
        "expected one of `never`, `immediately`, `min2`, `min5`, `min10`, `min15`, `hour1`, "
        "`sec5`";
    refused("set_model_unload_timeout", {{"timeout", "Min10"}},
            prefix + "unknown variant `Min10`, " + names);
    refused("set_model_unload_timeout", {{"timeout", "10m"}},
            prefix + "unknown variant `10m`, " + names);
    // A number fails on its type before any name is compared, so the message has no list of names.
    refused("set_model_unload_timeout", {{"timeout", 10}},
            prefix + "invalid type: integer `10`, expected string or map");
    // A name may also come as an object with that name as its key and null as its value. It has to
    // store the same plain string as the short form.
    EXPECT_TRUE(ok("set_model_unload_timeout", {{"timeout", {{"sec5", nullptr}}}}).is_null());
    EXPECT_EQ(stored()["model_unload_timeout"], "sec5");
}

TEST_F(ModelMemoryCommandsTest, LoadStatusFollowsAManualUnload) {
    const auto before = ok("get_model_load_status");
    // Comparing the dumped text pins the order of the keys too, and that a missing model is
    // written as null rather than left out.
    EXPECT_EQ(before.dump(), R"({"is_loaded":false,"current_model":null})");
    ASSERT_TRUE(main_.manager().load_model("whisper-small"));
    // The two instances hold different models, so the status below shows which one it speaks for:
    // the main one.
    ASSERT_TRUE(files_.manager().load_model("whisper-base"));
    EXPECT_EQ(ok("get_model_load_status").dump(),
              R"({"is_loaded":true,"current_model":"whisper-small"})");
    EXPECT_TRUE(ok("unload_model_manually").is_null());
    EXPECT_EQ(ok("get_model_load_status").dump(), R"({"is_loaded":false,"current_model":null})");
    // The status says nothing about the file instance, so its engine slot is looked at directly.
    // It must be empty after the one unload command.
    EXPECT_FALSE(files_.manager().lock_engine()->has_value()) << "the file instance is freed too";
    EXPECT_TRUE(ok("unload_model_manually").is_null()) << "nothing loaded is no error";
}

TEST_F(ModelMemoryCommandsTest, RuntimeMemoryReportsTheProgramAndTheSidecar) {
    const auto idle = ok("get_runtime_memory_status");
    EXPECT_GT(idle["app_rss_mb"].get<double>(), 0.0);
    EXPECT_TRUE(idle["sidecar_rss_mb"].is_null());
    EXPECT_TRUE(idle["sidecar_pid"].is_null());
    EXPECT_FALSE(idle["sidecar_running"].get<bool>()) << "nothing answers the probe yet";

    // The running flag and the pid have separate sources: the flag comes from the HTTP probe, the
    // pid from the sidecar manager. Both are set up here before the second reading.
    server_.on("GET", "/v1/models",
               wim_dax::test::ScriptedResponse{.status = 200, .body = R"({"data":[]})"});
    // The test's own pid plays the child, because that process surely exists and has memory to
    // measure.
    sidecar_->pid = static_cast<std::uint32_t>(::getpid());
    const auto held = ok("get_runtime_memory_status");
    EXPECT_TRUE(held["sidecar_running"].get<bool>());
    EXPECT_EQ(held["sidecar_pid"], ::getpid());
    EXPECT_GT(held["sidecar_rss_mb"].get<double>(), 0.0);
    // The keys are gathered in iteration order, so the comparison checks their order as well as
    // their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : held.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"app_rss_mb", "sidecar_rss_mb", "sidecar_running",
                                              "sidecar_pid"}));
}

TEST_F(ModelMemoryCommandsTest, TheOlderRuntimeIsProbedWithListenPrepare) {
    auto legacy = std::make_shared<HeldSidecar>(stt::SpeechBackend::SpeechRuntime);
    services_->sidecar = legacy;
    // This route answers with success on purpose. If the older runtime were probed here, the first
    // check below would see it as running and fail.
    server_.on("GET", "/v1/models", wim_dax::test::ScriptedResponse{.status = 200});
    // A server that answers with 503 is reachable but does not count as running; the 204 set next
    // does.
    server_.on("POST", "/listen/prepare", wim_dax::test::ScriptedResponse{.status = 503});
    EXPECT_FALSE(ok("get_runtime_memory_status")["sidecar_running"].get<bool>());
    server_.on("POST", "/listen/prepare", wim_dax::test::ScriptedResponse{.status = 204});
    EXPECT_TRUE(ok("get_runtime_memory_status")["sidecar_running"].get<bool>());
    const auto posted = server_.requests("POST", "/listen/prepare");
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().body, "{}");
}

TEST(ModelMemoryCommands, ProcessRssReadsPsInKibibytes) {
    wim_dax::test::TempHome home;
    const fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    const auto stand_in = [&](std::string_view body) {
        // The stream is a temporary, so the script is closed at the end of this statement. A
        // script still open for writing could fail to run with a "text file busy" error.
        std::ofstream(bin / "ps") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin / "ps", fs::perms::owner_all);
    };
    // With bin as the whole PATH the system's own ps cannot be found. The scripts still run, since
    // their shell is named by absolute path and printf and exit are built into it.
    home.set_env("PATH", bin.string());
    struct Case {
        const char* body;
        std::optional<double> expected;
    };
    // 123456 KiB / 1024 = 120.5625 MiB, which a double holds exactly, so plain equality works. The
    // leading space and the newline are accepted. Empty output, text that is no number, and a good
    // number with a failing exit status all give no value.
    const Case cases[] = {{R"(printf ' 123456\n')", 120.5625},
                          {"printf ''", std::nullopt},
                          {"printf 'lots'", std::nullopt},
                          {"printf '100\\n'; exit 1", std::nullopt}};
    for (const auto& c : cases) {
        stand_in(c.body);
        EXPECT_EQ(process_rss_mb(1), c.expected) << c.body;
    }
    fs::remove(bin / "ps");
    EXPECT_EQ(process_rss_mb(1), std::nullopt) << "no ps at all";
}

}  // namespace
}  // namespace wim_dax::commands::file_transcription
