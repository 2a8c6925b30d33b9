#pragma once

// The desktop's file choosers and message boxes, shown by GTK on the application's main thread
// while the caller's thread waits for the answer.
//
// Any thread but the main one may ask; the dialogs themselves are made only on the main thread,
// and checked builds stop where one would be made on another.

#include <memory>

#include "platform/dialogs/dialogs.h"
#include "platform/shell/app.h"

namespace wim_dax::dialogs {

class GtkDialogs final : public Dialogs {
public:
    // `app`'s main thread must run GTK's main loop.
    explicit GtkDialogs(std::weak_ptr<shell::App> app) : app_(std::move(app)) {}

    PickResult pick(const FileDialogOptions& options) override;
    SaveResult pick_save_path(const FileDialogOptions& options) override;
    std::string message(const MessageDialogOptions& options) override;

private:
    std::weak_ptr<shell::App> app_;
};

}  // namespace wim_dax::dialogs
