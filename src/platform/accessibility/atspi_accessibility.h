#pragma once

// Accessibility over AT-SPI 2: the focused text object of an application and its selection;
// for an application without one, the PRIMARY selection when a window of that application
// owns it. Observers listen for AT-SPI events, the active window and PRIMARY owner changes.

#include "platform/accessibility/accessibility.h"

namespace wim_dax::accessibility {

class AtspiAccessibility final : public Accessibility {
public:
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
};

}  // namespace wim_dax::accessibility
