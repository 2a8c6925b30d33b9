#pragma once

#include <string_view>

#include "platform/dialogs/dialogs.h"

namespace wim_dax::dialogs {

inline constexpr std::string_view kNoDisplay = "no display is available.";

// Without a desktop nobody can answer: a file dialog fails with the reason, and a message is
// written to the log instead of shown.
class HeadlessDialogs final : public Dialogs {
public:
    PickResult pick(const FileDialogOptions&) override {
        return std::unexpected(std::string(kNoDisplay));
    }
    SaveResult pick_save_path(const FileDialogOptions&) override {
        return std::unexpected(std::string(kNoDisplay));
    }
    std::string message(const MessageDialogOptions& options) override;
};

}  // namespace wim_dax::dialogs
