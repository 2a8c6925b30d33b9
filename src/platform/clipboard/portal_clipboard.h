#pragma once

// The desktop's clipboard through the portal's Clipboard interface on a remote-desktop session,
// for Wayland desktops that share it (GNOME, KDE). While the session shares no clipboard (not
// yet started, refused, or a portal without it) every call goes to the fallback, the clipboard
// this program reaches otherwise.
//
// The portal speaks MIME types: our text target is offered as text/plain, other targets by
// their own names. Other programs read what we offer through SelectionTransfer requests, which
// are answered on a thread of their own.

#include <cstddef>
#include <memory>

#include "platform/clipboard/clipboard.h"
#include "platform/portal/remote_desktop_session.h"

namespace wim_dax::clipboard {

class PortalClipboard final : public Clipboard {
public:
    static std::shared_ptr<PortalClipboard> open(
        std::shared_ptr<platform::portal::RemoteDesktopSession> session,
        std::shared_ptr<Clipboard> fallback, std::size_t transfer_limit);
    ~PortalClipboard() override;

    std::expected<std::optional<std::string>, std::string> read_text() override;
    std::expected<void, std::string> write_text(std::string_view text) override;
    std::expected<ClipboardContents, std::string> read_all() override;
    std::expected<void, std::string> write_all(const ClipboardContents& contents) override;
    bool reaches_other_programs() override;
    void mark_transient() override;
    std::optional<std::uint64_t> change_count() override;

    struct State;

private:
    PortalClipboard(std::shared_ptr<platform::portal::RemoteDesktopSession> session,
                    std::shared_ptr<Clipboard> fallback, std::size_t transfer_limit);
    bool shared() const { return session_->clipboard_enabled(); }
    std::expected<void, std::string> offer(const ClipboardContents& contents);
    // At most `budget` bytes of `mime_type`, within one transfer's time.
    std::expected<std::string, std::string> read_type(const std::string& mime_type,
                                                      std::size_t budget);

    std::shared_ptr<platform::portal::RemoteDesktopSession> session_;
    std::shared_ptr<Clipboard> fallback_;
    std::size_t transfer_limit_;
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::clipboard
