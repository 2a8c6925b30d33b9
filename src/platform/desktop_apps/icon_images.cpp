#include "platform/desktop_apps/icon_images.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/desktop_apps/desktop_entries.h"
#include "platform/gtk/gobject_ptr.h"

namespace wim_dax::desktop_apps {
namespace {

using gtk::GObjectPtr;

std::optional<std::string> png_bytes(GdkPixbuf* image) {
    gchar* buffer = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &length, "png", nullptr, nullptr)) {
        return std::nullopt;
    }
    std::string bytes(buffer, length);
    g_free(buffer);
    return bytes;
}

std::optional<std::string> icon_png(GtkIconInfo* info) {
    GObjectPtr<GtkIconInfo> owned(info);
    if (!owned) {
        return std::nullopt;
    }
    GObjectPtr<GdkPixbuf> image(gtk_icon_info_load_icon(info, nullptr));
    return image ? png_bytes(image.get()) : std::nullopt;
}

// A theme of this call's own, searching the data folders as the environment names them now
// (GLib keeps the first answer of the process), so it needs no display and no main thread.
GObjectPtr<GtkIconTheme> icon_theme(const char* name) {
    std::vector<std::string> folders;
    for (const auto& dir : data_dirs()) {
        folders.push_back((dir / "icons").string());
    }
    folders.push_back("/usr/share/pixmaps");
    std::vector<const gchar*> path;
    for (const auto& folder : folders) {
        path.push_back(folder.c_str());
    }
    GObjectPtr<GtkIconTheme> theme(gtk_icon_theme_new());
    gtk_icon_theme_set_search_path(theme.get(), path.data(), static_cast<gint>(path.size()));
    gtk_icon_theme_set_custom_theme(theme.get(), name);
    return theme;
}

}  // namespace

std::optional<std::string> named_icon_png(std::string_view icon, int size) {
    if (icon.empty()) {
        return std::nullopt;
    }
    const std::string text(icon);
    if (icon.front() == '/') {
        GObjectPtr<GdkPixbuf> image(
            gdk_pixbuf_new_from_file_at_scale(text.c_str(), size, size, TRUE, nullptr));
        return image ? png_bytes(image.get()) : std::nullopt;
    }
    const auto theme = icon_theme("hicolor");
    return icon_png(
        gtk_icon_theme_lookup_icon(theme.get(), text.c_str(), size, GTK_ICON_LOOKUP_FORCE_SIZE));
}

std::optional<std::string> file_icon_png(const std::filesystem::path& path, int size) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    GIcon* icon = info ? g_file_info_get_icon(info.get()) : nullptr;
    if (icon == nullptr) {
        return std::nullopt;
    }
    const auto theme = icon_theme("Adwaita");
    return icon_png(
        gtk_icon_theme_lookup_by_gicon(theme.get(), icon, size, GTK_ICON_LOOKUP_FORCE_SIZE));
}

std::string png_data_url(std::string_view png) {
    gtk::GText encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

}  // namespace wim_dax::desktop_apps
