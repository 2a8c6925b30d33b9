/*
 * Logs a message and answers at once, as though the user had closed it.
 */
#include "platform/dialogs/headless_dialogs.h"

#include "platform/log/log.h"

namespace wim_dax::dialogs {

std::string HeadlessDialogs::message(const MessageDialogOptions& options) {
    log::info("dialogs", "{}: {}", options.title, options.message);
    // Buttons {"Save", "Cancel"} give "Cancel", so nothing is confirmed unseen.
    return dismissal_label(options);
}

}  // namespace wim_dax::dialogs
