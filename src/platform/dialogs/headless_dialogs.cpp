#include "platform/dialogs/headless_dialogs.h"

#include "platform/log/log.h"

namespace wim_dax::dialogs {

bool HeadlessDialogs::message(const MessageDialogOptions& options) {
    log::info("dialogs", "{}: {}", options.title, options.message);
    return false;
}

}  // namespace wim_dax::dialogs
