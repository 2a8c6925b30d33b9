/*
 * Checks where a speech runtime checkout is looked for and which Python inside it is chosen, using
 * empty marker files in a temp home. The search tries the folder from the settings first, then the
 * installed runtime under the models folder, then the copy in the user's home. A folder that does
 * not qualify is passed over with a log warning, and the search goes on. Recognising a single
 * folder and picking its interpreter are also tested by themselves.
 */
#include "tts/runtime_location.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Opening a file for writing does not create its folders, so they are made first. An empty file is
// enough, because these lookups go by what exists.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
}

class RuntimeLocation : public ::testing::Test {
protected:
    // Starts from a fresh settings copy on each call, so one custom path cannot carry over into
    // the next search. Passing nullopt leaves the setting unset.
    std::optional<fs::path> find(std::optional<std::string> custom) {
        settings::SettingsCopy settings_copy;
        settings::AppSettings& settings = *settings_copy;
        settings::field::speech_runtime_path(settings) = std::move(custom);
        return find_speech_runtime_checkout(settings);
    }

    test::TempHome home;
    // The home copy that the search falls back to. It is built from the member above, so the two
    // must stay in this order.
    fs::path apps = home.home() / "Apps" / "Speech";
};

// All three ways of naming a checkout lead to its root: the "runtime" package gives its parent, a
// folder holding "speech-runtime" gives that subfolder, and the root gives itself.
TEST_F(RuntimeLocation, TheSettingNamesTheCheckoutOrItsPackageOrItsParent) {
    touch(apps / "runtime" / "app.py");
    const auto holder = home.root() / "holder";
    touch(holder / "speech-runtime" / "runtime" / "app.py");
    EXPECT_EQ(find((apps / "runtime").string()), apps);
    EXPECT_EQ(find(holder.string()), holder / "speech-runtime");
    EXPECT_EQ(find(apps.string()), apps);
}

TEST_F(RuntimeLocation, ABlankSettingIsIgnoredAndAWrongOneWarnsAndFallsBack) {
    touch(apps / "runtime" / "app.py");
    const auto empty = home.root() / "empty";
    fs::create_directories(empty);
    test::LogCapture logs;
    // The blank setting comes first because the log capture covers both searches: once the wrong
    // folder has warned, the absence check could no longer pass.
    EXPECT_EQ(find("   "), apps);
    EXPECT_FALSE(logs.contains("does not contain a valid Speech runtime"));
    EXPECT_EQ(find(empty.string()), apps);
    EXPECT_TRUE(logs.contains("Custom speech_runtime_path '" + empty.string() +
                              "' does not contain a valid Speech runtime"));
}

TEST_F(RuntimeLocation, AFolderOthersCanChangeIsPassedOverWhenItIsAboutToRun) {
    touch(apps / "runtime" / "app.py");
    const auto shared = home.root() / "shared";
    touch(shared / "runtime" / "app.py");
    // The same folder is accepted before its mode changes, so the refusal below is down to the
    // added write bit alone.
    EXPECT_EQ(find(shared.string()), shared);
    fs::permissions(shared / "runtime", fs::perms::others_write, fs::perm_options::add);
    test::LogCapture logs;
    EXPECT_EQ(find(shared.string()), apps);
    EXPECT_TRUE(logs.contains("The speech runtime folder '" + shared.string() +
                              "' cannot be used: other users can change '" +
                              (shared / "runtime").string() + "'"));
}

TEST_F(RuntimeLocation, TheInstalledRuntimeComesBeforeTheHomeCopy) {
    touch(apps / "runtime" / "app.py");
    const auto installed = *core::tts_models_dir() / "runtime" / "linux-x64";
    touch(installed / "runtime" / "app.py");
    EXPECT_EQ(find(std::nullopt), installed);
    // With the installed runtime and the home copy both gone, the search must end with nothing
    // rather than name a folder that is not there.
    fs::remove_all(*core::tts_models_dir());
    fs::remove_all(apps);
    EXPECT_EQ(find(std::nullopt), std::nullopt);
}

// The bridge script alone does not make a checkout. The same folder is accepted once the voices
// folder exists, even though that folder is empty.
TEST_F(RuntimeLocation, ABridgeNeedsItsVoicesFolder) {
    const auto dir = home.root() / "bridge";
    touch(dir / "vibevoice_bridge.py");
    EXPECT_EQ(speech_runtime_checkout_in(dir), std::nullopt);
    fs::create_directories(dir / "vendor/VibeVoice/demo/voices/streaming_model");
    EXPECT_EQ(speech_runtime_checkout_in(dir), dir);
}

// Interpreters are added from the least preferred to the most, with the earlier ones left in
// place, so each new answer proves precedence. The files carry no execute permission, which shows
// that the choice goes by presence.
TEST_F(RuntimeLocation, InterpretersAreTriedInOrder) {
    const auto dir = home.root() / "checkout";
    touch(dir / ".venv/bin/python");
    EXPECT_EQ(runtime_python_path(dir), dir / ".venv/bin/python");
    touch(dir / ".python/bin/python3.11");
    EXPECT_EQ(runtime_python_path(dir), dir / ".python/bin/python3.11");
    touch(dir / ".python/bin/python3");
    EXPECT_EQ(runtime_python_path(dir), dir / ".python/bin/python3");
    EXPECT_EQ(runtime_python_path(home.root() / "none"), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::tts
