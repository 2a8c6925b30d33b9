/*
 * Walks the `applications` folder below each data folder and turns its `.desktop` files into
 * entries. Folders run from the user's to the system's, and a set of ids shared by all of them
 * lets the first file of an id shadow later ones. Environment and files are read afresh on each
 * call, with nothing kept in between.
 */
#include "platform/desktop_apps/desktop_entries.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/desktop_apps/key_file.h"

namespace wim_dax::desktop_apps {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGroup = "Desktop Entry";
constexpr std::string_view kExtension = ".desktop";

std::string string_key(GKeyFile* file, const char* key) {
    char* value = g_key_file_get_string(file, kGroup, key, nullptr);
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
}

// A missing key or a value that is no boolean reads as false, so an entry without `NoDisplay` and
// `Hidden` stays shown.
bool true_key(GKeyFile* file, const char* key) {
    return g_key_file_get_boolean(file, kGroup, key, nullptr) == TRUE;
}

// The entry when the file is a shown application.
std::optional<DesktopEntry> read_entry(const fs::path& path, std::string id) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        return std::nullopt;
    }
    if (string_key(file.get(), "Type") != "Application" || true_key(file.get(), "NoDisplay") ||
        true_key(file.get(), "Hidden")) {
        return std::nullopt;
    }
    return DesktopEntry{.id = std::move(id),
                        .name = string_key(file.get(), "Name"),
                        .startup_wm_class = string_key(file.get(), "StartupWMClass"),
                        .icon = string_key(file.get(), "Icon"),
                        .file = path};
}

// The desktop files below `dir`, in path order.
std::vector<fs::path> desktop_files(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code error;
    // A missing folder sets `error` at once and gives an empty list; a failed step ends the walk
    // with the files found so far.
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == kExtension && it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified, and two files of one folder can share an id: `a/b.desktop`
    // and `a-b.desktop` both give `a-b`. Sorting makes the same one win every time, here
    // `a/b.desktop`.
    std::sort(files.begin(), files.end());
    return files;
}

std::string entry_id(const fs::path& dir, const fs::path& file) {
    std::string id = file.lexically_relative(dir).string();
    // Needs a file that ends in the extension, as `desktop_files` ensures: `kde/foo.desktop`
    // becomes `kde/foo`, then `kde-foo`.
    id.resize(id.size() - kExtension.size());
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// An unset variable and an empty one look the same to callers, so both lead to the defaults.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<fs::path> data_dirs() {
    std::vector<fs::path> dirs;
    if (const std::string data_home = environment("XDG_DATA_HOME"); !data_home.empty()) {
        dirs.push_back(data_home);
    } else if (const std::string home = environment("HOME"); !home.empty()) {
        dirs.push_back(fs::path(home) / ".local/share");
    }
    std::string data_dirs = environment("XDG_DATA_DIRS");
    if (data_dirs.empty()) {
        data_dirs = "/usr/local/share:/usr/share";
    }
    for (std::string_view rest = data_dirs; !rest.empty();) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // Empty parts are skipped, so `/a::/b` gives `/a` and `/b`; an empty path would make
        // `applications` relative to the working directory.
        if (!dir.empty()) {
            dirs.push_back(dir);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return dirs;
}

std::vector<DesktopEntry> list_desktop_entries() {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& data_dir : data_dirs()) {
        const fs::path dir = data_dir / "applications";
        for (const auto& file : desktop_files(dir)) {
            std::string id = entry_id(dir, file);
            // The id is claimed before the file is read, so a hidden or unreadable file still
            // blocks later ones.
            if (!seen.insert(id).second) {
                continue;
            }
            if (auto entry = read_entry(file, std::move(id))) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

}  // namespace wim_dax::desktop_apps
