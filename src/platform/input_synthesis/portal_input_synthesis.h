#pragma once

// Input synthesis through the desktop portal's remote-desktop session, for Wayland desktops
// that offer it (GNOME, KDE). Keys go by their evdev codes, so Control plus the V position
// pastes whatever the layout prints there; text goes as key symbols, which the desktop maps
// onto its keyboard. Command stands for Control here. The pointer's position is not known.

#include <memory>

#include "platform/input_synthesis/input_synthesis.h"
#include "platform/portal/remote_desktop_session.h"

namespace wim_dax::input_synthesis {

class PortalInputSynthesis final : public InputSynthesis {
public:
    explicit PortalInputSynthesis(std::shared_ptr<platform::portal::RemoteDesktopSession> session)
        : session_(std::move(session)) {}

    std::expected<void, std::string> press(Key key) override;
    std::expected<void, std::string> release(Key key) override;
    std::expected<void, std::string> click(Key key) override;
    std::expected<void, std::string> type_text(std::string_view text) override;
    std::optional<PointerPosition> pointer_position() override { return std::nullopt; }
    // Waits a moment for a session that is still starting.
    bool reaches_front_app() override;

private:
    std::shared_ptr<platform::portal::RemoteDesktopSession> session_;
};

}  // namespace wim_dax::input_synthesis
