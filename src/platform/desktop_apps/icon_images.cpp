/*
 * Turns an icon name, an icon path or any file's GIO icon into PNG bytes. Both lookups end in the
 * same two steps: a name is first resolved to a file through the icon themes, and that file is
 * then loaded, scaled and encoded in memory. A failure on the way comes back as an empty optional
 * without a reason.
 */
#include "platform/desktop_apps/icon_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <vector>

#include "platform/desktop_apps/desktop_entries.h"
#include "platform/desktop_apps/icon_theme.h"
#include "platform/gtk/gobject_ptr.h"

// Only gdk-pixbuf, GIO and files: gdk-pixbuf takes only loaders marked thread-safe (since 2.28),
// so icons are read on the command threads that ask, with no display and no main thread.

namespace wim_dax::desktop_apps {
namespace {

namespace fs = std::filesystem;
using gtk::GObjectPtr;

std::optional<std::string> png_bytes(GdkPixbuf* image) {
    gchar* buffer = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &length, "png", nullptr, nullptr)) {
        return std::nullopt;
    }
    // The length is passed because PNG data contains zero bytes; the buffer is GLib's and is freed
    // once copied.
    std::string bytes(buffer, length);
    g_free(buffer);
    return bytes;
}

// The TRUE keeps the aspect ratio within a square of `size`: a 200x100 image at 128 becomes
// 128x64.
std::optional<std::string> scaled_png(const fs::path& file, int size) {
    GObjectPtr<GdkPixbuf> image(
        gdk_pixbuf_new_from_file_at_scale(file.c_str(), size, size, TRUE, nullptr));
    return image ? png_bytes(image.get()) : std::nullopt;
}

// The icon folders of the data folders as the environment names them now, then the pixmaps.
std::vector<fs::path> icon_bases() {
    std::vector<fs::path> bases;
    for (const auto& dir : data_dirs()) {
        bases.push_back(dir / "icons");
    }
    // Last, since the order of the bases decides which folder wins when several hold the icon.
    bases.emplace_back("/usr/share/pixmaps");
    return bases;
}

std::optional<std::string> theme_icon_png(std::span<const std::string> names, int size,
                                          std::string_view theme) {
    // The temporary list of bases lives until the call returns, and the result is a path of its
    // own.
    const auto file = find_theme_icon(names, size, theme, icon_bases());
    return file ? scaled_png(*file, size) : std::nullopt;
}

}  // namespace

std::optional<std::string> named_icon_png(std::string_view icon, int size) {
    if (icon.empty()) {
        return std::nullopt;
    }
    const std::string name(icon);
    if (icon.front() == '/') {
        return scaled_png(name, size);
    }
    return theme_icon_png(std::span(&name, 1), size, "hicolor");
}

std::optional<std::string> file_icon_png(const fs::path& path, int size) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // The icon is borrowed from `info`, which must outlive its use below.
    GIcon* icon = info ? g_file_info_get_icon(info.get()) : nullptr;
    if (icon != nullptr && G_IS_FILE_ICON(icon)) {
        gtk::GText own(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        return *own.get() != '\0' ? scaled_png(own.get(), size) : std::nullopt;
    }
    if (icon == nullptr || !G_IS_THEMED_ICON(icon)) {
        return std::nullopt;
    }
    // The names keep the icon's order of preference, but each theme is tried with all of them
    // before the next theme, so a later name in Adwaita beats an earlier one found only in
    // hicolor.
    std::vector<std::string> names;
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); *name; ++name) {
        names.emplace_back(*name);
    }
    return theme_icon_png(names, size, "Adwaita");
}

// Three bytes become four characters: a PNG's first three, 0x89 0x50 0x4E, give `iVBO`.
std::string png_data_url(std::string_view png) {
    gtk::GText encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

}  // namespace wim_dax::desktop_apps
