#pragma once

// A session of the portal's RemoteDesktop interface with the keyboard (and, when asked for,
// the session's clipboard). The desktop asks the user once; the restore token it hands back is
// kept, so that later starts are granted without asking. The session starts on a thread of its
// own, since the user's answer may take minutes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/portal/portal_bus.h"

namespace wim_dax::platform::portal {

struct RemoteDesktopOptions {
    bool clipboard = false;            // ask for the session's clipboard as well
    std::filesystem::path token_file;  // where the restore token is kept; empty: nowhere
    std::chrono::milliseconds answer_limit = std::chrono::minutes(2);
};

class RemoteDesktopSession {
public:
    static std::shared_ptr<RemoteDesktopSession> begin(std::shared_ptr<PortalBus> bus,
                                                       RemoteDesktopOptions options);
    ~RemoteDesktopSession();
    RemoteDesktopSession(const RemoteDesktopSession&) = delete;
    RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

    // Waits up to `limit` for a session that is starting; fails with the reason it does not
    // run. A session the desktop ended is started again first, with the kept token.
    std::expected<void, std::string> wait_started(std::chrono::milliseconds limit);
    // Whether the running session shares the desktop's clipboard.
    bool clipboard_enabled() const;
    // The session's object path; empty until it runs.
    std::string handle() const;

    // A key by its evdev code (KEY_LEFTCTRL is 29), pressed or released.
    std::expected<void, std::string> notify_keycode(std::uint32_t code, bool pressed);
    // A key by its X key symbol, which the desktop maps onto its keyboard.
    std::expected<void, std::string> notify_keysym(std::uint32_t keysym, bool pressed);

    PortalBus& bus() const { return *bus_; }

    struct State;

private:
    RemoteDesktopSession(std::shared_ptr<PortalBus> bus, RemoteDesktopOptions options);
    void start_thread();
    std::expected<void, std::string> notify(const char* method, std::uint32_t key, bool pressed);

    std::shared_ptr<PortalBus> bus_;
    RemoteDesktopOptions options_;
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::platform::portal
