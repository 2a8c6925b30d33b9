#pragma once

// The front application where the compositor lists no windows: the application of the element
// that has the keyboard focus, as the accessibility service tells it, known by the name of its
// program.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accessibility/accessibility.h"
#include "platform/front_app/front_app.h"

namespace wim_dax::platform::front_app {

class AccessibilityFrontApp final : public FrontApp {
public:
    explicit AccessibilityFrontApp(std::shared_ptr<accessibility::Accessibility> accessibility)
        : accessibility_(std::move(accessibility)) {}

    std::expected<FrontWindow, std::string> front_window() override;
    // The first running process of that program name.
    std::expected<std::optional<pid_t>, std::string> pid_of_class(
        std::string_view program) override;

private:
    std::shared_ptr<accessibility::Accessibility> accessibility_;
};

}  // namespace wim_dax::platform::front_app
