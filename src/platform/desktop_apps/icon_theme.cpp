#include "platform/desktop_apps/icon_theme.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/desktop_apps/key_file.h"

namespace wim_dax::desktop_apps {
namespace {

namespace fs = std::filesystem;

constexpr const char* kThemeGroup = "Icon Theme";
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};
// Looked in after the asked theme, as GTK does: its own theme, then the one all must inherit.
constexpr const char* kFallbackThemes[] = {"Adwaita", "gnome", "hicolor"};

// One folder of a theme as its index describes it, in one base folder.
struct ThemeFolder {
    fs::path path;
    int size = 0;
    int scale = 1;
    int min_size = 0;
    int max_size = 0;

    // How far the folder's icons are from `wanted` pixels; 0 for a folder that fits.
    int distance(int wanted) const {
        if (wanted < min_size * scale) {
            return min_size * scale - wanted;
        }
        if (wanted > max_size * scale) {
            return wanted - max_size * scale;
        }
        return 0;
    }
    bool fits(int wanted) const { return scale == 1 && distance(wanted) == 0; }
};

struct Theme {
    std::vector<ThemeFolder> folders;  // in the index's order, each over the bases in theirs
    std::vector<std::string> inherits;
};

int integer_key(GKeyFile* file, const char* group, const char* key, int fallback) {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file, group, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return fallback;
    }
    return value;
}

std::vector<std::string> list_key(GKeyFile* file, const char* group, const char* key) {
    std::vector<std::string> values;
    gchar** list = g_key_file_get_string_list(file, group, key, nullptr, nullptr);
    for (gchar** item = list; item != nullptr && *item != nullptr; ++item) {
        if (**item != '\0') {
            values.emplace_back(*item);
        }
    }
    g_strfreev(list);
    return values;
}

// The sizes of `group`, with the icon theme rules' defaults: a fixed folder holds one size, a
// scalable one MinSize to MaxSize, a threshold one the size give or take its threshold.
ThemeFolder folder_of(GKeyFile* index, const char* group) {
    ThemeFolder folder;
    folder.size = integer_key(index, group, "Size", 0);
    folder.scale = integer_key(index, group, "Scale", 1);
    gchar* type = g_key_file_get_string(index, group, "Type", nullptr);
    const std::string kind = type != nullptr ? type : "Threshold";
    g_free(type);
    if (kind == "Fixed") {
        folder.min_size = folder.max_size = folder.size;
    } else if (kind == "Scalable") {
        folder.min_size = integer_key(index, group, "MinSize", folder.size);
        folder.max_size = integer_key(index, group, "MaxSize", folder.size);
    } else {
        const int threshold = integer_key(index, group, "Threshold", 2);
        folder.min_size = folder.size - threshold;
        folder.max_size = folder.size + threshold;
    }
    return folder;
}

// The first `<base>/<name>/index.theme` describes the theme; its folders are in every base.
std::optional<Theme> read_theme(const std::string& name, std::span<const fs::path> bases) {
    KeyFile index(g_key_file_new());
    g_key_file_set_list_separator(index.get(), ',');
    const auto described = std::ranges::find_if(bases, [&](const fs::path& base) {
        return g_key_file_load_from_file(index.get(), (base / name / "index.theme").c_str(),
                                         G_KEY_FILE_NONE, nullptr);
    });
    if (described == bases.end()) {
        return std::nullopt;
    }
    Theme theme{.inherits = list_key(index.get(), kThemeGroup, "Inherits")};
    auto groups = list_key(index.get(), kThemeGroup, "Directories");
    std::ranges::move(list_key(index.get(), kThemeGroup, "ScaledDirectories"),
                      std::back_inserter(groups));
    for (const auto& group : groups) {
        const ThemeFolder folder = folder_of(index.get(), group.c_str());
        for (const auto& base : bases) {
            std::error_code error;
            if (fs::is_directory(base / name / group, error)) {
                theme.folders.push_back(folder);
                theme.folders.back().path = base / name / group;
            }
        }
    }
    return theme;
}

std::optional<fs::path> icon_file(const fs::path& folder, const std::string& name) {
    for (const char* extension : kExtensions) {
        fs::path file = folder / (name + extension);
        std::error_code error;
        if (fs::is_regular_file(file, error)) {
            return file;
        }
    }
    return std::nullopt;
}

// The folder that fits first, else the nearest one (the first of equals).
std::optional<fs::path> lookup_in(const Theme& theme, const std::string& name, int size) {
    std::optional<fs::path> nearest;
    int nearest_distance = std::numeric_limits<int>::max();
    for (const auto& folder : theme.folders) {
        auto file = icon_file(folder.path, name);
        if (!file) {
            continue;
        }
        if (folder.fits(size)) {
            return file;
        }
        if (folder.distance(size) < nearest_distance) {
            nearest_distance = folder.distance(size);
            nearest = std::move(file);
        }
    }
    return nearest;
}

// The theme, then what it inherits depth first, then the fallbacks; each once, themes without
// an index left out.
std::vector<Theme> theme_chain(std::string_view first, std::span<const fs::path> bases) {
    std::vector<Theme> chain;
    std::vector<std::string> seen;
    const auto visit = [&](auto&& self, const std::string& name) -> void {
        if (std::ranges::find(seen, name) != seen.end()) {
            return;
        }
        seen.push_back(name);
        auto theme = read_theme(name, bases);
        if (!theme) {
            return;
        }
        // A copy: visiting the parents grows the chain.
        const auto parents = theme->inherits;
        chain.push_back(std::move(*theme));
        for (const auto& parent : parents) {
            self(self, parent);
        }
    };
    visit(visit, std::string(first));
    for (const char* fallback : kFallbackThemes) {
        visit(visit, fallback);
    }
    return chain;
}

}  // namespace

std::optional<fs::path> find_theme_icon(std::span<const std::string> names, int size,
                                        std::string_view theme, std::span<const fs::path> bases) {
    for (const auto& each : theme_chain(theme, bases)) {
        for (const auto& name : names) {
            if (auto file = lookup_in(each, name, size)) {
                return file;
            }
        }
    }
    for (const auto& name : names) {
        for (const auto& base : bases) {
            if (auto file = icon_file(base, name)) {
                return file;
            }
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::desktop_apps
