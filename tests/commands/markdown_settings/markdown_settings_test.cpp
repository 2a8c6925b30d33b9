/*
 * Sends the Markdown export settings through their commands and checks the stored values, the
 * change events and the bookmark file that holds the folder's authorization. Those parts are tied
 * together: accepting or clearing a folder removes the bookmark, a refused folder leaves it, and
 * clearing the folder also turns export off. The fixture adds two folders, a plain file and a link
 * to the base class's settings, and tests write the bookmark by hand before the step that should
 * remove or keep it.
 */
#include "commands/markdown_settings/markdown_settings.h"

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "settings/settings_types.h"

namespace wim_dax::commands::markdown_settings {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class MarkdownSettings : public test::SettingCommandsTest {
protected:
    MarkdownSettings() {
        EXPECT_TRUE(register_markdown_settings_commands(dispatcher_, services_));
        fs::create_directories(folder_a_);
        fs::create_directories(folder_b_);
        wim_dax::test::write_file(a_file_, "not a folder");
        fs::create_directory_symlink(folder_b_, link_);
    }

    // The path is worked out on each call from the application data folder, which lies inside the
    // temporary home.
    fs::path bookmark() { return *core::app_data_dir() / "markdown-export-bookmark"; }
    void authorize() { wim_dax::test::write_file(bookmark(), "bookmark"); }

    MarkdownSettingsServices services_{settings_, events_};
    fs::path folder_a_ = home_.root() / "notes a";
    fs::path folder_b_ = home_.root() / "notes b";
    fs::path a_file_ = home_.root() / "file.md";
    fs::path link_ = home_.root() / "link to b";
};

TEST_F(MarkdownSettings, FolderRules) {
    const struct {
        std::string path;
        std::string error;  // empty: stored as sent
    } cases[] = {
        {folder_a_.string(), ""},
        {folder_b_.string() + "/", ""},
        {link_.string(), ""},
        {" " + folder_a_.string(), "Choose an absolute folder path for Markdown export."},
        {"", "Choose an absolute folder path for Markdown export."},
        {"notes a", "Choose an absolute folder path for Markdown export."},
        {a_file_.string(), "The selected Markdown export folder is unavailable."},
        {(home_.root() / "missing").string(),
         "The selected Markdown export folder is unavailable."},
    };
    for (const auto& c : cases) {
        // The bookmark is written anew for each case, since an accepted folder has just removed it
        // and a later refusal must be seen to keep it.
        authorize();
        if (!c.error.empty()) {
            refused("change_markdown_export_dir_setting", {{"path", c.path}}, c.error);
            EXPECT_TRUE(fs::exists(bookmark())) << "a refused folder keeps the authorization";
            continue;
        }
        // Clearing here ties the single event expected below to this one command.
        events_.clear();
        EXPECT_EQ(ok("change_markdown_export_dir_setting", {{"path", c.path}}), nullptr);
        // The path is stored exactly as sent: the trailing slash stays and the link is not
        // replaced by its target. The case with a leading space is refused for the same reason,
        // because it is not trimmed into an absolute path.
        EXPECT_EQ(stored()["markdown_export_dir"], c.path);
        EXPECT_FALSE(fs::exists(bookmark())) << c.path;
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
    }
}

TEST_F(MarkdownSettings, TheSwitchNeedsAFolderAndRemovingTheFolderTurnsExportOff) {
    // Switching off is accepted with no folder set; only switching on depends on one.
    ok("change_markdown_export_enabled_setting", {{"enabled", false}});
    refused("change_markdown_export_enabled_setting", {{"enabled", true}},
            "Choose an export folder before enabling Markdown export.");

    ok("change_markdown_export_dir_setting", {{"path", folder_a_.string()}});
    ok("change_markdown_export_enabled_setting", {{"enabled", true}});
    authorize();
    ok("change_markdown_export_dir_setting", {{"path", folder_b_.string()}});
    EXPECT_EQ(stored()["markdown_export_enabled"], true) << "a new folder keeps export on";
    EXPECT_FALSE(fs::exists(bookmark()));

    authorize();
    events_.clear();
    // A null path and an absent one both mean "no folder". The second pass has nothing left to
    // clear, yet it succeeds and writes once more, hence two events in total.
    for (const json& none : {json{{"path", nullptr}}, json::object()}) {
        EXPECT_EQ(ok("change_markdown_export_dir_setting", none), nullptr);
        EXPECT_EQ(stored()["markdown_export_dir"], nullptr);
        EXPECT_EQ(stored()["markdown_export_enabled"], false);
        EXPECT_FALSE(fs::exists(bookmark()));
    }
    EXPECT_EQ(setting_events(), (std::vector<json>{nullptr, nullptr})) << "one write each";
}

TEST_F(MarkdownSettings, AnAuthorizationThatCannotBeRemovedLeavesTheSettings) {
    ok("change_markdown_export_dir_setting", {{"path", folder_a_.string()}});
    ok("change_markdown_export_enabled_setting", {{"enabled", true}});
    // A folder in the bookmark's place cannot be removed as a file.
    fs::create_directories(bookmark() / "held");
    // The child folder matters, because a filesystem remove can delete an empty directory and the
    // command would then succeed.
    const auto result = call("change_markdown_export_dir_setting", {{"path", nullptr}});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Could not clear folder authorization: "))
        << result.error();
    // Choosing another folder has to fail with the same text as clearing it, as both must remove
    // the old authorization first. The system's part of the message varies, so it is compared with
    // the earlier result.
    refused("change_markdown_export_dir_setting", {{"path", folder_b_.string()}}, result.error());
    // Both values are still the old ones, so the removal has to be tried before anything is
    // stored.
    EXPECT_EQ(stored()["markdown_export_dir"], folder_a_.string());
    EXPECT_EQ(stored()["markdown_export_enabled"], true);
}

TEST_F(MarkdownSettings, ContentSourceAndMinimumWords) {
    // Sources are trimmed at the ends and lower-cased before they are checked, and the error
    // quotes that form: a tab followed by "Fi nal" is reported as 'fi nal', with the inner space
    // kept.
    const struct {
        const char* sent;
        const char* error;  // empty: stored
        const char* stored;
    } sources[] = {
        {" RAW ", "", "raw"},
        {"final", "", "final"},
        {"Markdown", "Invalid Markdown export content source 'markdown'", ""},
        {"\tFi nal", "Invalid Markdown export content source 'fi nal'", ""},
    };
    for (const auto& c : sources) {
        if (*c.error) {
            refused("change_markdown_export_content_source_setting", {{"source", c.sent}}, c.error);
        } else {
            ok("change_markdown_export_content_source_setting", {{"source", c.sent}});
            EXPECT_EQ(stored()["markdown_export_content_source"], c.stored);
        }
    }

    // Pairs of the number sent and the number stored. Values are clamped to 1 through 1000, so 0
    // becomes 1 and 1001 becomes 1000.
    const std::pair<std::uint64_t, std::uint64_t> words[] = {
        {0, 1}, {1, 1}, {999, 999}, {1000, 1000}, {1001, 1000}, {5000, 1000}};
    for (const auto& [given, kept] : words) {
        ok("change_markdown_export_min_words_setting", {{"minWords", given}});
        EXPECT_EQ(stored()["markdown_export_min_words"], kept) << given;
    }
    // A negative or fractional number is not clamped; it already fails as an argument.
    argument_error("change_markdown_export_min_words_setting", {{"minWords", -3}});
    argument_error("change_markdown_export_min_words_setting", {{"minWords", 2.5}});
}

}  // namespace
}  // namespace wim_dax::commands::markdown_settings
