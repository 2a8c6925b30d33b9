#pragma once

// File dialogs and message boxes that the pages open.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wim_dax::dialogs {

struct FileFilter {
    std::string name;                     // "Audio"
    std::vector<std::string> extensions;  // {"wav", "mp3"}
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool folders = false;  // pick folders instead of files
    // The name a save dialog suggests ("jfk.srt"), in the folder it opens at when it has one.
    std::filesystem::path default_path;
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    bool ask = false;  // offer OK and Cancel instead of OK alone
};

// A chosen place that has no path on this computer (a remote share), by its address.
struct RemoteLocation {
    std::string uri;
};

using PickedLocation = std::variant<std::filesystem::path, RemoteLocation>;

// What the user chose; none when they cancelled; the reason when no dialog could be shown.
using PickResult = std::expected<std::optional<std::vector<PickedLocation>>, std::string>;
using SaveResult = std::expected<std::optional<PickedLocation>, std::string>;

// Each call waits for the user, so it must not be made on the main thread.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual PickResult pick(const FileDialogOptions& options) = 0;
    virtual SaveResult pick_save_path(const FileDialogOptions& options) = 0;
    // True when the user confirmed.
    virtual bool message(const MessageDialogOptions& options) = 0;
};

}  // namespace wim_dax::dialogs
