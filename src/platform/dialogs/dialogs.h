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

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    // The buttons' labels in order: the first confirms, the last is what closing the dialog
    // answers. None shows one "Ok".
    std::vector<std::string> buttons;
};

// The label that closing the dialog without a button answers.
inline std::string dismissal_label(const MessageDialogOptions& options) {
    return options.buttons.empty() ? "Ok" : options.buttons.back();
}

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
    // The label of the button the user pressed (the dismissal label when the dialog was closed
    // or could not be shown).
    virtual std::string message(const MessageDialogOptions& options) = 0;
};

}  // namespace wim_dax::dialogs
