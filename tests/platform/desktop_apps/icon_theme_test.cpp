// The icon theme lookup on themes written by the test: which file a name and size lead to.
#include "platform/desktop_apps/icon_theme.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::desktop_apps {
namespace {

namespace fs = std::filesystem;

// Two base folders: "first" describes the themes, "second" holds some of their folders too.
class IconTheme : public ::testing::Test {
protected:
    // Only the first base gets index files. Child's folders take 32, 256, 100 to 200 (scalable)
    // and 88 to 104 (96 with a threshold of 8). The scalable folder's Size of 64 lies outside its
    // own range, so a match at 150 can come only from MinSize and MaxSize.
    IconTheme() {
        theme(first_, "Parent", "", {{"48x48/apps", "Size=48\nType=Fixed"}});
        theme(first_, "Child", "Inherits=Parent\n",
              {{"32x32/apps", "Size=32\nType=Fixed"},
               {"256x256/apps", "Size=256\nType=Fixed"},
               {"scalable/apps", "Size=64\nMinSize=100\nMaxSize=200\nType=Scalable"},
               {"96x96/apps", "Size=96\nType=Threshold\nThreshold=8"}});
        theme(first_, "hicolor", "", {{"16x16/apps", "Size=16\nType=Fixed"}});
    }

    // `keys` must be empty or end in a newline, since "Directories=" is appended straight after
    // it.
    void theme(const fs::path& base, const std::string& name, const std::string& keys,
               const std::vector<std::pair<std::string, std::string>>& folders) {
        std::string index = "[Icon Theme]\nName=" + name + "\n" + keys + "Directories=";
        for (const auto& [folder, sizes] : folders) {
            index += folder + ",";
        }
        index += "\n";
        for (const auto& [folder, sizes] : folders) {
            index += "\n[" + folder + "]\n" + sizes + "\n";
        }
        test::write_file(base / name / "index.theme", index);
    }

    // The content is no real image; only the path matters to the lookup.
    std::string icon(const fs::path& base, const std::string& relative) {
        test::write_file(base / relative, "icon");
        return (base / relative).string();
    }

    std::string found(std::vector<std::string> names, int size, const char* theme = "Child") {
        const auto file = find_theme_icon(names, size, theme, bases_);
        return file ? file->string() : "none";
    }

    // The order of these members counts: the folders are built from home_, and bases_ copies them.
    test::TempHome home_;
    fs::path first_ = home_.root() / "first";
    fs::path second_ = home_.root() / "second";
    std::vector<fs::path> bases_{first_, second_};
};

TEST_F(IconTheme, AFittingFolderFirstElseTheNearestInAnyBase) {
    const auto fixed = icon(second_, "Child/32x32/apps/app.png");
    const auto large = icon(first_, "Child/256x256/apps/app.png");
    const auto scalable = icon(second_, "Child/scalable/apps/app.svg");
    const auto threshold = icon(first_, "Child/96x96/apps/app.xpm");
    EXPECT_EQ(found({"app"}, 32), fixed);
    EXPECT_EQ(found({"app"}, 150), scalable) << "within MinSize and MaxSize";
    // 90 is within 88 to 104, although no folder has exactly that size.
    EXPECT_EQ(found({"app"}, 90), threshold) << "within the threshold";
    EXPECT_EQ(found({"app"}, 512), large) << "nearest";
    // No folder takes 40. The 32 folder is 8 away, while the next one up starts at 88.
    EXPECT_EQ(found({"app"}, 40), fixed) << "nearest";
}

TEST_F(IconTheme, TheThemeThenWhatItInheritsThenHicolorThenTheBaseFolders) {
    const auto parent = icon(first_, "Parent/48x48/apps/shared.png");
    const auto hicolor = icon(second_, "hicolor/16x16/apps/shared.png");
    const auto loose = icon(second_, "loose.png");
    icon(first_, "hicolor/16x16/apps/only-hicolor.png");
    // hicolor has the exact size of 16, yet Parent's 48 wins because Child inherits from Parent.
    EXPECT_EQ(found({"shared"}, 16), parent) << "a theme before those after it, at any size";
    EXPECT_EQ(found({"shared"}, 16, "hicolor"), hicolor);
    // loose.png lies directly in a base folder, outside any theme, and is reached after "missing"
    // has led nowhere.
    EXPECT_EQ(found({"missing", "loose"}, 48), loose);
    EXPECT_EQ(found({"only-hicolor"}, 48),
              (first_ / "hicolor/16x16/apps/only-hicolor.png").string());
    EXPECT_EQ(found({"missing"}, 48), "none");
    // Parent holds a 48 that would fit exactly, but nothing leads to it from an unknown theme, so
    // hicolor's 16 is the answer.
    EXPECT_EQ(found({"shared"}, 48, "NoSuchTheme"), hicolor) << "straight to the fallbacks";
}

TEST_F(IconTheme, EachThemeIsAskedForEveryNameBeforeTheNext) {
    const auto generic = icon(first_, "Child/32x32/apps/text-x-generic.png");
    icon(first_, "Parent/48x48/apps/text-plain.png");
    // Parent has the preferred name at the exact size, but Child comes first and has the second
    // name.
    EXPECT_EQ(found({"text-plain", "text-x-generic"}, 48), generic)
        << "names are tried theme by theme";
}

}  // namespace
}  // namespace wim_dax::desktop_apps
