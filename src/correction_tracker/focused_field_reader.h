#pragma once

// Reads the text field that received a dictation, and only that field: nothing unless the
// destination application is in front, and once a field was seen no other field of it.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/accessibility/accessibility.h"

namespace wim_dax::correction_tracker {

class FocusedFieldReader {
public:
    virtual ~FocusedFieldReader() = default;
    // Absent: nothing readable right now. Empty: the field is there and holds nothing.
    virtual std::expected<std::optional<std::string>, std::string> read_focused_field_text() = 0;
    virtual std::expected<bool, std::string> is_same_focused_field() = 0;
};

// Which process is in front, and which runs an application.
class DestinationApps {
public:
    virtual ~DestinationApps() = default;
    virtual std::optional<pid_t> frontmost_app_pid() = 0;
    // The identity of the application in front; none when it cannot be had.
    virtual std::optional<std::string> frontmost_app_id() = 0;
    // None when no application with that id runs; a value below 1 when it names no process.
    virtual std::expected<std::optional<pid_t>, std::string> running_app_pid(
        const std::string& bundle_id) = 0;
};

class AccessibilityFieldReader final : public FocusedFieldReader {
public:
    AccessibilityFieldReader(std::shared_ptr<accessibility::Accessibility> accessibility,
                             std::shared_ptr<DestinationApps> apps,
                             std::optional<std::string> bundle_id);

    std::expected<std::optional<std::string>, std::string> read_focused_field_text() override;
    std::expected<bool, std::string> is_same_focused_field() override;

    // 0 while the destination's windows name no process (a Wayland app id): the focused
    // element of the active window tells it, and its application must be the one in front.
    std::expected<std::optional<pid_t>, std::string> resolve_destination_pid();
    // True when the pid and element agree with the binding, binding what was still unset.
    bool bind_focused_field(pid_t pid, accessibility::FocusedElement& element);

private:
    bool destination_in_front(pid_t pid);
    std::expected<std::unique_ptr<accessibility::FocusedElement>, std::string> read_focused_element(
        pid_t pid);

    std::shared_ptr<accessibility::Accessibility> accessibility_;
    std::shared_ptr<DestinationApps> apps_;
    const std::optional<std::string> bundle_id_;
    std::mutex mutex_;
    std::optional<accessibility::ElementIdentity> bound_element_;
    std::optional<pid_t> bound_pid_;
    bool by_focus_ = false;
};

}  // namespace wim_dax::correction_tracker
