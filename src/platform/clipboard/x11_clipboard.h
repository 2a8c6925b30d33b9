#pragma once

// The X11 CLIPBOARD selection on a connection and a thread of its own. The thread answers the
// requests of other programs while we own the clipboard, and carries out every call, so the
// clipboard works from any thread without a GUI main loop.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "platform/clipboard/clipboard.h"

namespace wim_dax::clipboard {

// Far above any text and most images.
inline constexpr std::size_t kClipboardTransferLimit = 64 * 1024 * 1024;

class X11Clipboard final : public Clipboard {
public:
    // Fails with a sentence when there is no X display or it lacks the XFixes extension. A read
    // takes at most `transfer_limit` bytes of another program's clipboard, all targets together.
    static std::expected<std::unique_ptr<X11Clipboard>, std::string> open(
        std::size_t transfer_limit = kClipboardTransferLimit);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    std::expected<std::optional<std::string>, std::string> read_text() override;
    std::expected<void, std::string> write_text(std::string_view text) override;
    std::expected<ClipboardContents, std::string> read_all() override;
    std::expected<void, std::string> write_all(const ClipboardContents& contents) override;
    void mark_transient() override;
    std::optional<std::uint64_t> change_count() override;

private:
    class Worker;
    explicit X11Clipboard(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> worker_;
};

}  // namespace wim_dax::clipboard
