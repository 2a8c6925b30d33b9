#pragma once

// GLib's reader of key files (desktop entries, icon theme indexes), owned.

#include <glib.h>

#include <memory>

namespace wim_dax::desktop_apps {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

}  // namespace wim_dax::desktop_apps
