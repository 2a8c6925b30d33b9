#pragma once

#include "platform/dialogs/dialogs.h"

namespace wim_dax::dialogs {

// Without a desktop nobody can answer: every dialog ends as if cancelled, and a message is
// written to the log instead of shown.
class HeadlessDialogs final : public Dialogs {
public:
    std::optional<std::vector<std::filesystem::path>> pick(const FileDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pick_save_path(const FileDialogOptions&) override {
        return std::nullopt;
    }
    bool message(const MessageDialogOptions& options) override;
};

}  // namespace wim_dax::dialogs
