// The external model folder's commands as the settings page calls them: drives in a folder of
// the test's own (WIM_DAX_VOLUME_ROOTS), a scripted folder picker and an opener that records.
#include "commands/external_storage/external_storage_commands.h"

#include <thread>

#include <gtest/gtest.h>

#include "../setting_commands_fixture.h"
#include "models/external_model_storage.h"
#include "platform/dialogs/headless_dialogs.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/external_model_storage_path.h"

namespace wim_dax::commands::external_storage {
namespace {

namespace fs = std::filesystem;

// Answers each pick with what the test set, from the thread it records.
class ScriptedPicker final : public dialogs::Dialogs {
public:
    // The default is an empty result, which the command takes as a cancelled pick; a test replaces
    // it to choose a folder, fail or throw.
    std::function<dialogs::PickResult()> answer = [] { return dialogs::PickResult(); };
    std::vector<dialogs::FileDialogOptions> asked;
    std::thread::id thread;

    dialogs::PickResult pick(const dialogs::FileDialogOptions& options) override {
        // Recorded before the answer runs, so the request is on record even when the answer
        // throws.
        asked.push_back(options);
        thread = std::this_thread::get_id();
        return answer();
    }
    dialogs::SaveResult pick_save_path(const dialogs::FileDialogOptions&) override {
        // Answers with an error, so a command that asked for a save path by mistake would not pass
        // for one that worked.
        return std::unexpected(std::string("not used"));
    }
    std::string message(const dialogs::MessageDialogOptions& options) override {
        return dialogs::dismissal_label(options);
    }
};

class RecordingOpener final : public opener::Opener {
public:
    std::vector<fs::path> opened;
    // When set, opening fails with this text, though the path is still recorded first.
    std::optional<std::string> failure;

    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
    std::expected<void, std::string> open_path(const fs::path& path) override {
        opened.push_back(path);
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    }
    std::expected<void, std::string> reveal_path(const fs::path&) override { return {}; }
};

// Wraps one location as the list a picker gives for an accepted choice. The location may be a
// local path or a remote one.
dialogs::PickResult chose(dialogs::PickedLocation location) {
    return std::vector<dialogs::PickedLocation>{std::move(location)};
}

// Gives each test an empty folder of drives, and doubles it shares with the registered commands,
// so a test can change the picker's or opener's behaviour after registration.
class ExternalStorageCommands : public test::SettingCommandsTest {
protected:
    ExternalStorageCommands() {
        // Points drive detection at the test's folder, so drives mounted on the machine running
        // the test cannot change a result.
        home_.set_env("WIM_DAX_VOLUME_ROOTS", volumes_.string());
        fs::create_directories(volumes_);
        // The stored roots outlive a single fixture, so they are emptied here and again in the
        // destructor; otherwise a status worked out by one test would be visible to the next.
        core::store_model_storage_roots({});
        EXPECT_TRUE(register_external_storage_commands(
            dispatcher_, {.storage = {.settings = &settings_, .events = &events_},
                          .dialogs = picker_,
                          .opener = opener_,
                          .runtime = runtime_}));
    }
    ~ExternalStorageCommands() override { core::store_model_storage_roots({}); }

    // A drive holding the app's model layout.
    fs::path plug_in(const std::string& drive) {
        // This layout is what detection looks for below a volume root. The returned path is the
        // one expected as resolved_path, and the drive's folder name becomes volume_name.
        const fs::path models = volumes_ / drive / "WimDax" / "app-support" / "models";
        fs::create_directories(models / "stt");
        return models;
    }

    // Built from the base class's home_ before the constructor body uses it.
    fs::path volumes_ = home_.root() / "volumes";
    std::shared_ptr<ScriptedPicker> picker_ = std::make_shared<ScriptedPicker>();
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::shared_ptr<tasks::TaskRuntime> runtime_ = std::make_shared<tasks::TaskRuntime>();
};

TEST_F(ExternalStorageCommands, TheStatusIsWorkedOutAfreshOnEveryCallAndStored) {
    // Only the feature is switched on; no path is configured, so a folder can be found by
    // detection alone.
    change([](settings::AppSettings& s) {
        settings::field::external_model_storage_enabled(s) = true;
    });
    const auto before = ok("get_external_model_storage_status");
    // Comparing the dumped text also fixes the order of the keys and shows that absent values are
    // sent as null, not left out.
    EXPECT_EQ(before.dump(),
              R"({"enabled":true,"auto_detect":true,"connected":false,"configured_path":null,)"
              R"("resolved_path":null,"volume_name":null,"model_count":0})");

    const fs::path models = plug_in("T7");
    const auto after = ok("get_external_model_storage_status");
    EXPECT_EQ(after["connected"], true) << "the second call sees the drive plugged in meanwhile";
    EXPECT_EQ(after["resolved_path"], models.string());
    EXPECT_EQ(after["volume_name"], "T7");
    // The answer and the stored status must agree, because other commands, such as a cancelled
    // pick, read the stored one.
    EXPECT_EQ(models::to_json(core::model_storage_roots().status).dump(), after.dump());
    EXPECT_TRUE(events_.events().empty()) << "reading the status announces nothing";
}

TEST_F(ExternalStorageCommands, TheDisconnectEventIsAlwaysNull) {
    change([](settings::AppSettings& s) {
        settings::field::external_model_storage_enabled(s) = true;
    });
    const fs::path models = plug_in("T7");
    // Asked while a drive is present but before any refresh has seen it.
    EXPECT_EQ(ok("get_external_model_storage_disconnect_event"), nullptr);
    // The drive has to be seen as connected first, since the event reports a change from connected
    // to gone. Removing the folder then plays the part of unplugging it.
    EXPECT_EQ(ok("refresh_external_model_storage")["connected"], true);
    fs::remove_all(volumes_ / "T7");
    EXPECT_EQ(ok("refresh_external_model_storage")["connected"], false);
    EXPECT_EQ(events_.count("external-model-storage-disconnected"), 1u);
    EXPECT_EQ(ok("get_external_model_storage_disconnect_event"), nullptr)
        << "also right after a disconnection";
}

TEST_F(ExternalStorageCommands, RefreshAnnouncesAChangedStatus) {
    change([](settings::AppSettings& s) {
        settings::field::external_model_storage_enabled(s) = true;
    });
    plug_in("T7");
    const auto status = ok("refresh_external_model_storage");
    EXPECT_EQ(status["connected"], true);
    const auto changed = events_.payloads("external-model-storage-changed");
    ASSERT_EQ(changed.size(), 1u);
    // The command's answer keeps its own key order while the recorded payload has sorted keys;
    // parsing the answer again as plain JSON sorts it, so the two texts can be compared.
    EXPECT_EQ(changed[0].dump(), nlohmann::json::parse(status.dump()).dump());
    // A second refresh with the same drive in place must leave the count at one.
    ok("refresh_external_model_storage");
    EXPECT_EQ(events_.count("external-model-storage-changed"), 1u) << "nothing changed";
}

TEST_F(ExternalStorageCommands, ACancelledPickAnswersTheStoredStatusAndChangesNothing) {
    change([](settings::AppSettings& s) {
        settings::field::external_model_storage_enabled(s) = true;
    });
    plug_in("T7");
    // Stores a connected status. With the drive removed below, a fresh look would give a different
    // answer, so equality proves that the stored one was returned.
    const auto stored = ok("get_external_model_storage_status");
    fs::remove_all(volumes_ / "T7");  // the stored status is not worked out again
    const std::string before = file_text();

    EXPECT_EQ(ok("pick_external_model_storage_dir").dump(), stored.dump());
    EXPECT_EQ(file_text(), before);
    EXPECT_EQ(models::to_json(core::model_storage_roots().status).dump(), stored.dump());
    EXPECT_TRUE(events_.events().empty());
    ASSERT_EQ(picker_->asked.size(), 1u);
    EXPECT_EQ(picker_->asked[0].title, "Choose external model folder");
    EXPECT_TRUE(picker_->asked[0].folders);
    EXPECT_FALSE(picker_->asked[0].multiple);
    // The thread the picker noted differs from the test's own, so waiting for the user does not
    // block the caller.
    EXPECT_NE(picker_->thread, std::this_thread::get_id()) << "the picker waits on the pool";
}

TEST_F(ExternalStorageCommands, AChosenFolderIsStoredTrimmedAndBecomesTheStatus) {
    const fs::path models = home_.root() / "elsewhere" / "models";
    fs::create_directories(models / "tts");
    // The blanks around the path must be gone from both the settings and the status.
    picker_->answer = [&] { return chose(fs::path("  " + models.string() + " ")); };

    const auto status = ok("pick_external_model_storage_dir");
    EXPECT_EQ(stored()["external_model_storage_path"], models.string());
    // The test never switched the feature on; choosing a folder does that as well.
    EXPECT_EQ(stored()["external_model_storage_enabled"], true);
    EXPECT_EQ(status["configured_path"], models.string());
    EXPECT_EQ(status["resolved_path"], models.string());
    // Takes the latest event, which must carry the same status as the answer.
    EXPECT_EQ(events_.payloads("external-model-storage-changed").back().dump(),
              nlohmann::json::parse(status.dump()).dump());
}

TEST_F(ExternalStorageCommands, AFolderNameThatIsNotUtf8IsStoredWithReplacementCharacters) {
    const std::string parent = (home_.root() / "drives").string();
    // The byte E9 is valid in a Linux file name but not as UTF-8. JSON text cannot carry it, so
    // one U+FFFD takes its place in the settings and in the status.
    picker_->answer = [&] { return chose(fs::path(parent + "/caf\xe9")); };
    const auto status = ok("pick_external_model_storage_dir");
    EXPECT_EQ(stored()["external_model_storage_path"], parent + "/caf\uFFFD");
    EXPECT_EQ(status["configured_path"], parent + "/caf\uFFFD");
}

// Covers a picker that returns an error, one that picks something without a local path, and one
// that throws. The exception must come back as the command's error, with its text behind the usual
// opening words.
TEST_F(ExternalStorageCommands, PickerFailuresChangeNothing) {
    const struct {
        const char* name;
        std::function<dialogs::PickResult()> answer;
        std::string error;
    } cases[] = {
        {"no display", [] { return dialogs::HeadlessDialogs().pick({}); },
         "Failed to open folder picker: no display is available."},
        {"a remote share", [] { return chose(dialogs::RemoteLocation{"sftp://nas/models"}); },
         "Selected folder path is not readable: sftp://nas/models is not a folder on this "
         "computer."},
        {"a picker that throws",
         []() -> dialogs::PickResult { throw std::runtime_error("the chooser broke"); },
         "Failed to open folder picker: the chooser broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker_->answer = c.answer;
        refused("pick_external_model_storage_dir", {}, c.error);
    }
}

TEST_F(ExternalStorageCommands, APickAfterTheRuntimeStoppedFailsAsTheJob) {
    // Drops the fixture's reference. The expected error can only arise if the commands do not keep
    // the runtime alive themselves, and the picker must not have been asked.
    runtime_.reset();
    refused("pick_external_model_storage_dir", {},
            "Failed to open folder picker: the task runtime has stopped.");
    EXPECT_TRUE(picker_->asked.empty());
}

// The command goes by the stored status and does not work it out itself, so each change of
// settings here needs a status call before opening sees it.
TEST_F(ExternalStorageCommands, OpeningTakesTheResolvedElseTheConfiguredFolder) {
    const fs::path models = plug_in("T7");
    change([&](settings::AppSettings& s) {
        settings::field::external_model_storage_enabled(s) = true;
        settings::field::external_model_storage_path(s) = (home_.root() / "not-there").string();
    });
    // The drive is present and a path is configured, yet no status has been stored, so there is
    // nothing to open.
    refused("open_external_model_storage_dir", {}, "No external model folder is connected.");
    EXPECT_TRUE(opener_->opened.empty()) << "nothing stored yet";

    // The configured folder does not exist, so nothing resolves, even with T7 plugged in. Opening
    // then falls back to the configured path.
    EXPECT_EQ(ok("get_external_model_storage_status")["resolved_path"], nullptr);
    ok("open_external_model_storage_dir");
    // Without a configured path, detection finds T7 and the next open takes its models folder.
    change(
        [](settings::AppSettings& s) { settings::field::external_model_storage_path(s).reset(); });
    ok("get_external_model_storage_status");
    ok("open_external_model_storage_dir");
    EXPECT_EQ(opener_->opened, (std::vector<fs::path>{home_.root() / "not-there", models}));

    // The opener's own message must reach the page behind the command's opening words.
    opener_->failure = "xdg-open exited with status 4";
    refused("open_external_model_storage_dir", {},
            "Failed to open external model folder: xdg-open exited with status 4");
}

}  // namespace
}  // namespace wim_dax::commands::external_storage
