#pragma once

// File dialogs and message boxes that the pages open.

#include <filesystem>
#include <optional>
#include <string>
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
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    bool ask = false;  // offer OK and Cancel instead of OK alone
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen paths; none when the user cancelled.
    virtual std::optional<std::vector<std::filesystem::path>> pick(
        const FileDialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> pick_save_path(
        const FileDialogOptions& options) = 0;
    // True when the user confirmed.
    virtual bool message(const MessageDialogOptions& options) = 0;
};

}  // namespace wim_dax::dialogs
