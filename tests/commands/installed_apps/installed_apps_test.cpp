/*
 * Runs the commands that list applications, fetch icons and detect a laptop, against desktop
 * entries, icon themes and power supply files written into a temporary home. The fixture registers
 * the commands on a dispatcher and points the system data folders at two directories of that home.
 * Tests write their entries and images first, then invoke a command and compare its JSON, decoding
 * returned data URLs back to a pixel size. The icon cache folder is shared by the calls within one
 * test, so several tests check its file names too.
 */
#include "commands/installed_apps/installed_app_commands.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::commands::installed_apps {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The defaulted comparison lets a test compare an optional size directly; an image that did not
// decode is then unequal to any expected size.
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The size of the PNG inside a data URL; none when it is no PNG data URL or does not decode.
std::optional<Size> png_size(const json& url) {
    constexpr std::string_view prefix = "data:image/png;base64,";
    if (!url.is_string() || !url.get<std::string>().starts_with(prefix)) {
        return std::nullopt;
    }
    gsize length = 0;
    guchar* bytes = g_base64_decode(url.get<std::string>().substr(prefix.size()).c_str(), &length);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    // A failed write closes the loader itself, so close is called only after a successful one.
    // Closing also reports a PNG that ends too early, which is how a partly written file would
    // show up here.
    const bool read = gdk_pixbuf_loader_write(loader, bytes, length, nullptr) &&
                      gdk_pixbuf_loader_close(loader, nullptr);
    g_free(bytes);
    std::optional<Size> size;
    // The loader owns the pixbuf, so the size is read before the loader is released and the image
    // gets no unref of its own.
    if (GdkPixbuf* image = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
        size = Size{gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image)};
    }
    g_object_unref(loader);
    return size;
}

// Noise, so that the scaled PNG is large (tens of kilobytes) and takes a while to write.
void write_png(const fs::path& path, int width, int height) {
    fs::create_directories(path.parent_path());
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    // The fixed seed gives the same pixels on every run. The multiplication wraps modulo 2^32, and
    // only the top byte is used because the low bits of such a generator repeat after short
    // periods.
    std::uint32_t state = 12345;
    for (guint i = 0; i < gdk_pixbuf_get_byte_length(image); ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = static_cast<guchar>(state >> 24);
    }
    // ASSERT_TRUE needs a function that returns void. A failed save ends this helper, but the
    // calling test goes on.
    ASSERT_TRUE(gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(image);
}

// Applications in the user's data folder and two system folders of a temporary home.
class InstalledApps : public ::testing::Test {
protected:
    InstalledApps() {
        // The order counts: system-a comes before system-b, and the user's folder comes before
        // both when the same entry file exists more than once.
        home_.set_env("XDG_DATA_DIRS", (system_a_.string() + ":" + system_b_.string()));
        // The theme's description, which the icon theme package installs.
        fs::create_directories(system_b_ / "icons/hicolor");
        fs::copy_file("/usr/share/icons/hicolor/index.theme",
                      system_b_ / "icons/hicolor/index.theme");
        // ASSERT_TRUE cannot be used in a constructor because it expands to a return with a value,
        // so a failed registration is recorded and the test body still runs.
        EXPECT_TRUE(register_installed_app_commands(dispatcher_));
    }

    // The keys are appended as they are, so each one has to bring its own newline. The file may
    // name a subfolder, as "sub/tool.desktop" does.
    void entry(const fs::path& data_dir, const std::string& file, const std::string& keys,
               const std::string& type = "Application") {
        test::write_file(data_dir / "applications" / file,
                         "[Desktop Entry]\nType=" + type + "\nExec=true\n" + keys);
    }

    // GIO reads the MIME database, which image loading needs, from the data folders of its
    // first use and keeps it: the real ones, before a test points them at its fixture.
    static void SetUpTestSuite() { g_free(g_content_type_guess("icon.png", nullptr, 0, nullptr)); }

    platform::CommandResult call(std::string_view command, const json& arguments = {}) {
        return dispatcher_.invoke(command, "main", arguments);
    }
    // A failed command marks the test as failed and yields a null JSON value, so the caller can go
    // on comparing without reading a missing result.
    json ok(std::string_view command, const json& arguments = {}) {
        auto result = call(command, arguments);
        EXPECT_TRUE(result) << command << ": " << (result ? "" : result.error());
        return result ? json(*result) : json();
    }

    fs::path icon_cache() { return *core::app_data_dir() / "app-icons"; }
    // A cache folder that does not exist gives an empty list, because the error code overload then
    // returns an end iterator. The names are sorted since directory iteration has no fixed order.
    std::vector<std::string> cached_files() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& file : fs::directory_iterator(icon_cache(), error)) {
            names.push_back(file.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempHome home_;
    // The three folders are computed from home_, which therefore has to be declared before them.
    fs::path user_ = home_.data_dir();
    fs::path system_a_ = home_.root() / "system-a";
    fs::path system_b_ = home_.root() / "system-b";
    platform::CommandDispatcher dispatcher_;
};

TEST_F(InstalledApps, ShownEntriesOncePerIdSortedByLowerCasedName) {
    entry(user_, "zeta.desktop", "Name=zeta\n");
    // second.desktop in system-a has the same StartupWMClass, which serves as the id of both. Only
    // the entry found first, the user's, is listed.
    entry(user_, "first.desktop", "Name=First\nStartupWMClass=Shared\n");
    // A hidden user entry also masks the system entry with the same file name, so the visible Gone
    // added to system-a below must stay out of the list.
    entry(user_, "gone.desktop", "Name=Gone\nHidden=true\n");
    entry(user_, "menu.desktop", "Name=Menu\nNoDisplay=true\n");
    entry(user_, "site.desktop", "Name=Site\nURL=http://127.0.0.1/\n", "Link");
    // Without a name the entry is still listed, with its id in the name's place.
    entry(user_, "noname.desktop", "Icon=x\n");
    // The literal is split because the "c" of "clair" would otherwise be read as another hex digit
    // of the escape.
    entry(user_, "eclair.desktop",
          "Name=\xC3\x89"
          "clair\n");
    // The subfolder becomes part of the id with a dash for the slash: sub/tool.desktop is
    // "sub-tool".
    entry(user_, "sub/tool.desktop", "Name=Tool\n");
    // Found in file order, which is not the order of the names' bytes.
    entry(user_, "b-apple.desktop", "Name=APPLE\n");
    entry(user_, "c-apple.desktop", "Name=Apple\n");
    // All three names are equal once lower-cased, so they keep the order a-, b-, c- of their
    // files. Sorting by bytes would give APPLE, Apple, apple instead.
    entry(user_, "a-apple.desktop", "Name=apple\n");
    // A file that cannot be parsed is left out and must not make the whole listing fail.
    test::write_file(user_ / "applications" / "broken.desktop", "\x01 no group\n");
    entry(system_a_, "zeta.desktop", "Name=Other zeta\n");
    entry(system_a_, "gone.desktop", "Name=Gone\n");
    entry(system_a_, "second.desktop", "Name=Second\nStartupWMClass=Shared\n");
    entry(system_b_, "later.desktop", "Name=later\n");

    const json expected = {
        {{"bundle_id", "a-apple"}, {"name", "apple"}},
        {{"bundle_id", "b-apple"}, {"name", "APPLE"}},
        {{"bundle_id", "c-apple"}, {"name", "Apple"}},
        {{"bundle_id", "Shared"}, {"name", "First"}},
        {{"bundle_id", "later"}, {"name", "later"}},
        {{"bundle_id", "noname"}, {"name", "noname"}},
        {{"bundle_id", "sub-tool"}, {"name", "Tool"}},
        {{"bundle_id", "zeta"}, {"name", "zeta"}},
        {{"bundle_id", "eclair"},
         {"name",
          "\xC3\x89"
          "clair"}},
    };
    EXPECT_EQ(ok("list_installed_apps"), expected);
    // Objects of the plain json type sort their keys, so the value from ok() cannot show the order
    // the command wrote. The raw result is dumped as text for that.
    EXPECT_EQ(call("list_installed_apps")->dump(), expected.dump()) << "keys in their order";
}

TEST_F(InstalledApps, NoFoldersNoApplications) {
    home_.set_env("XDG_DATA_DIRS", (home_.root() / "none").string());
    EXPECT_EQ(ok("list_installed_apps"), json::array());
}

TEST_F(InstalledApps, ThemeIconIsScaledCachedAndReadAgainAfterTheEntryIsGone) {
    write_png(system_a_ / "icons/hicolor/256x256/apps/fixture-app.png", 256, 256);
    // The id comes from StartupWMClass and not from the file name, so the request and the cached
    // file are both spelled with a capital F.
    entry(system_a_, "fixture.desktop", "Name=Fixture\nIcon=fixture-app\nStartupWMClass=Fixture\n");

    const json first = ok("get_app_icon", {{"bundleId", "Fixture"}});
    EXPECT_EQ(png_size(first), (Size{128, 128})) << first;
    EXPECT_EQ(cached_files(), std::vector<std::string>{"Fixture.png"});

    // This removes the entry and its image together, so the second answer can come only from the
    // cached file, and it has to equal the first in full.
    fs::remove_all(system_a_);
    EXPECT_EQ(ok("get_app_icon", {{"bundleId", "Fixture"}}), first);
}

TEST_F(InstalledApps, IconPathsAndSvgKeepTheirShape) {
    const fs::path svg = home_.root() / "wide.svg";
    test::write_file(svg,
                     "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                     "<rect width='200' height='100' fill='#36c'/></svg>");
    write_png(home_.root() / "tall.png", 30, 60);
    write_png(user_ / "icons/hicolor/48x48/apps/small.png", 48, 48);
    entry(user_, "wide.desktop", "Name=Wide\nIcon=" + svg.string() + "\n");
    entry(user_, "tall.desktop", "Name=Tall\nIcon=" + (home_.root() / "tall.png").string() + "\n");
    entry(user_, "small.desktop", "Name=Small\nIcon=small\n");

    // The longer side becomes 128 and the other follows in proportion, for small images as well:
    // 200x100 gives 128x64, 30x60 grows to 64x128 and 48x48 grows to 128x128.
    EXPECT_EQ(png_size(ok("get_app_icon", {{"bundleId", "wide"}})), (Size{128, 64}));
    EXPECT_EQ(png_size(ok("get_app_icon", {{"bundleId", "tall"}})), (Size{64, 128}));
    EXPECT_EQ(png_size(ok("get_app_icon", {{"bundleId", "small"}})), (Size{128, 128}));
}

TEST_F(InstalledApps, NoIconForBadOrUnknownIdsAndNothingCached) {
    write_png(user_ / "icons/hicolor/48x48/apps/known.png", 48, 48);
    entry(user_, "known.desktop", "Name=Known\nIcon=known\n");
    entry(user_, "bare.desktop", "Name=Bare\n");
    entry(user_, "lost.desktop", "Name=Lost\nIcon=no-such-icon\n");
    // The ids with spaces or dots around "known" must not be trimmed or resolved into the real
    // entry. The last three are well formed but have no entry, no Icon key and no matching theme
    // icon. Each case answers null and not an error.
    for (const char* id : {"", "  ", "a/b", "a\"b", " known", "known ", "../known", "k\xC3\xA9",
                           "unknown", "bare", "lost"}) {
        EXPECT_EQ(ok("get_app_icon", {{"bundleId", id}}), nullptr) << id;
    }
    EXPECT_EQ(cached_files(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(home_.root() / "known.png"));
}

// Each first call writes the cache file; a reader racing the writer must never see a part.
TEST_F(InstalledApps, ConcurrentFirstCallsLeaveOneWholeFile) {
    write_png(system_a_ / "icons/hicolor/512x512/apps/big.png", 512, 512);
    constexpr int kIds = 24;
    constexpr int kCallers = 4;
    for (int i = 0; i < kIds; ++i) {
        entry(system_a_, "big" + std::to_string(i) + ".desktop", "Name=Big\nIcon=big\n");
    }
    for (int i = 0; i < kIds; ++i) {
        const std::string id = "big" + std::to_string(i);
        // A new barrier for each id releases the four callers together while that id has no cached
        // file yet, so the race is run once for each of the 24 ids.
        std::barrier start(kCallers);
        std::vector<json> answers(kCallers);
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c) {
            // The index is captured by value because the loop changes it while threads are
            // starting. The other captures are references, which stay valid since all callers are
            // joined within the same iteration.
            callers.emplace_back([&, c] {
                start.arrive_and_wait();
                // The vector already has its full size, so each thread writes its own element and
                // no lock is needed.
                answers[c] = ok("get_app_icon", {{"bundleId", id}});
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        for (const auto& answer : answers) {
            EXPECT_EQ(png_size(answer), (Size{128, 128})) << id;
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < kIds; ++i) {
        expected.push_back("big" + std::to_string(i) + ".png");
    }
    // The names are sorted as strings, as cached_files() does, which puts big10.png before
    // big2.png.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cached_files(), expected) << "one file per id, no temporary left";
}

TEST_F(InstalledApps, FileIcons) {
    home_.set_env("XDG_DATA_DIRS", "/usr/share");  // where the desktop's icon themes are
    test::write_file(home_.root() / "notes.txt", "notes");
    EXPECT_EQ(png_size(ok("get_file_icon", {{"path", home_.root().string()}})), (Size{128, 128}));
    EXPECT_EQ(png_size(ok("get_file_icon", {{"path", (home_.root() / "notes.txt").string()}})),
              (Size{128, 128}));
    // A missing path, a blank one and an empty one are answered with null, so the caller gets no
    // icon but also no error.
    for (const std::string path :
         {(home_.root() / "missing").string(), std::string(" "), std::string()}) {
        EXPECT_EQ(ok("get_file_icon", {{"path", path}}), nullptr) << path;
    }
    EXPECT_FALSE(fs::exists(icon_cache())) << "file icons are not cached";
}

TEST_F(InstalledApps, LaptopWhenSomeSystemBatteryIsListed) {
    const fs::path root = home_.root() / "power_supply";
    // The scope file is written only when a scope is given, because a supply without that file is
    // a case of its own, tested at the end.
    const auto supply = [&](const std::string& name, const std::string& type,
                            std::optional<std::string> scope) {
        test::write_file(root / name / "type", type + "\n");
        if (scope) {
            test::write_file(root / name / "scope", *scope + "\n");
        }
    };
    home_.set_env("WIM_DAX_POWER_SUPPLY_DIR", root.string());
    // The steps build on each other in one folder, so their order matters: the first needs the
    // folder to be missing, and the last finds a system battery beside the mouse's, which must not
    // hide it.
    const struct {
        const char* name;
        std::function<void()> add;
        bool laptop;
    } steps[] = {
        {"no folder", [] {}, false},
        {"mains", [&] { supply("AC", "Mains", std::nullopt); }, false},
        {"mouse battery", [&] { supply("hidpp_battery_0", "Battery", "Device"); }, false},
        {"system battery", [&] { supply("BAT1", "Battery", "System"); }, true},
    };
    for (const auto& step : steps) {
        step.add();
        EXPECT_EQ(ok("is_laptop"), step.laptop) << step.name;
    }
    // Without this, BAT1 from the last step would still make the answer true and say nothing about
    // a battery that has no scope.
    fs::remove_all(root);
    supply("BAT0", "Battery", std::nullopt);
    EXPECT_EQ(ok("is_laptop"), true) << "a battery without a scope";
}

}  // namespace
}  // namespace wim_dax::commands::installed_apps
