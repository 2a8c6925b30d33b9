#pragma once

// Accessibility over AT-SPI 2: the focused text object of an application and its selection;
// for an application without one, the PRIMARY selection when a window of that application
// owns it. Observers listen for AT-SPI events, the active window and PRIMARY owner changes.

#include <sys/types.h>

#include <optional>

#include "platform/accessibility/accessibility.h"

namespace wim_dax::accessibility {

class AtspiAccessibility final : public Accessibility {
public:
    // `own_app`: the program this reads for, where that is another process (the service's
    // parent). The focus left in an inactive window of it or of its web views' processes never
    // stands for the desktop's focus.
    explicit AtspiAccessibility(std::optional<pid_t> own_app = std::nullopt) : own_app_(own_app) {}

    // Trusted means: the accessibility bus answers. Without a session bus nothing is asked,
    // so that no bus is started behind the user's back.
    bool is_trusted() override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_focused_element(
        pid_t pid) override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_desktop_focused_element()
        override;
    std::unique_ptr<SelectionObserver> create_observer(pid_t pid, FocusedElement& element) override;
    std::expected<std::optional<std::string>, std::string> read_page_address(
        std::optional<pid_t> pid, std::chrono::milliseconds limit) override;

private:
    std::optional<pid_t> own_app_;
};

}  // namespace wim_dax::accessibility
