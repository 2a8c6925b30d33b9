#pragma once

// Accessibility through the service program (accessibility_service.h): started at the first
// call, and again at the next call after it ended. Elements and observers of a service that
// ended answer as a failed read does.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/accessibility/accessibility.h"

namespace wim_dax::accessibility {

class ServiceLink;

class ServiceAccessibility final : public Accessibility {
public:
    explicit ServiceAccessibility(std::filesystem::path program);
    ~ServiceAccessibility() override;
    ServiceAccessibility(const ServiceAccessibility&) = delete;
    ServiceAccessibility& operator=(const ServiceAccessibility&) = delete;

    bool is_trusted() override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_focused_element(
        pid_t pid) override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_desktop_focused_element()
        override;
    std::unique_ptr<SelectionObserver> create_observer(pid_t pid, FocusedElement& element) override;
    std::expected<std::optional<std::string>, std::string> read_page_address(
        std::optional<pid_t> pid, std::chrono::milliseconds limit) override;

private:
    std::expected<std::shared_ptr<ServiceLink>, std::string> link();
    std::expected<std::unique_ptr<FocusedElement>, std::string> focused(const std::string& op,
                                                                        std::optional<pid_t> pid);

    std::filesystem::path program_;
    std::mutex mutex_;
    std::shared_ptr<ServiceLink> link_;
};

}  // namespace wim_dax::accessibility
