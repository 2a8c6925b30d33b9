#pragma once

// The X11 CLIPBOARD selection on a connection and a thread of its own. The thread answers the
// requests of other programs while we own the clipboard, and carries out every call, so the
// clipboard works from any thread without a GUI main loop.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "platform/clipboard/worker_clipboard.h"

namespace wim_dax::clipboard {

class X11Clipboard final : public WorkerClipboard {
public:
    // Fails with a sentence when there is no X display or it lacks the XFixes extension. A read
    // takes at most `transfer_limit` bytes of another program's clipboard, all targets together.
    static std::expected<std::unique_ptr<X11Clipboard>, std::string> open(
        std::size_t transfer_limit = kClipboardTransferLimit);
    ~X11Clipboard() override;

private:
    class Worker;
    using WorkerClipboard::WorkerClipboard;
};

}  // namespace wim_dax::clipboard
