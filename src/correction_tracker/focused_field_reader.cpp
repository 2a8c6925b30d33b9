#include "correction_tracker/focused_field_reader.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "correction_tracker/reader_call.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::correction_tracker {
namespace {

constexpr std::string_view kLog = "wim_dax::correction_tracker";

using accessibility::TextAttribute;

std::string_view attribute_name(TextAttribute attribute) {
    switch (attribute) {
        case TextAttribute::Value:
            return "field text";
        case TextAttribute::SelectedText:
            return "selected text";
        case TextAttribute::Title:
            return "field name";
    }
    return "";
}

// The first attribute that yields a non-empty text. A field whose own text is there but empty
// reads as an empty text, not as nothing: the watches must tell an emptied field (sent or
// deleted) from one they cannot read.
std::optional<std::string> read_field_text(accessibility::FocusedElement& element) {
    bool empty_value = false;
    for (const TextAttribute attribute :
         {TextAttribute::Value, TextAttribute::SelectedText, TextAttribute::Title}) {
        auto read = element.read_text_attribute(attribute);
        if (!read.text) {
            log::debug(kLog, "No {} in the focused field (error {})", attribute_name(attribute),
                       read.error_code);
            continue;
        }
        if (read.text->empty()) {
            empty_value = empty_value || attribute == TextAttribute::Value;
            continue;
        }
        log::debug(kLog, "Read {} chars from {}", text::char_count(*read.text),
                   attribute_name(attribute));
        return std::move(read.text);
    }
    if (empty_value) {
        log::debug(kLog, "Destination field is empty");
        return std::string();
    }
    log::debug(kLog, "Could not read text from destination field via AX APIs");
    return std::nullopt;
}

}  // namespace

AccessibilityFieldReader::AccessibilityFieldReader(
    std::shared_ptr<accessibility::Accessibility> accessibility,
    std::shared_ptr<DestinationApps> apps, std::optional<std::string> bundle_id)
    : accessibility_(std::move(accessibility)),
      apps_(std::move(apps)),
      bundle_id_(std::move(bundle_id)) {}

std::expected<std::optional<pid_t>, std::string>
AccessibilityFieldReader::resolve_destination_pid() {
    {
        std::lock_guard lock(mutex_);
        if (bound_pid_) {
            return bound_pid_;
        }
    }
    std::optional<pid_t> pid;
    if (bundle_id_ && !text::is_blank(*bundle_id_)) {
        auto running = apps_->running_app_pid(*bundle_id_);
        if (!running) {
            return std::unexpected(running.error());
        }
        if (!*running) {
            log::debug(kLog, "Could not resolve target application bundle '{}': NotFound",
                       *bundle_id_);
            return std::nullopt;
        }
        if (**running <= 0) {
            std::lock_guard lock(mutex_);
            by_focus_ = true;
            return 0;
        }
        pid = *running;
    } else {
        pid = apps_->frontmost_app_pid();
        if (!pid) {
            return std::nullopt;
        }
    }
    std::lock_guard lock(mutex_);
    if (!bound_pid_) {
        bound_pid_ = pid;
    }
    return pid;
}

bool AccessibilityFieldReader::destination_in_front(pid_t pid) {
    bool by_focus = false;
    {
        std::lock_guard lock(mutex_);
        by_focus = by_focus_;
    }
    if (by_focus) {
        return apps_->frontmost_app_id() == bundle_id_;
    }
    return apps_->frontmost_app_pid() == pid;
}

std::expected<std::unique_ptr<accessibility::FocusedElement>, std::string>
AccessibilityFieldReader::read_focused_element(pid_t pid) {
    if (pid == 0) {
        auto element = accessibility_->read_desktop_focused_element();
        if (element && *element && !(*element)->process_id()) {
            return std::unexpected(std::string("The focused field belongs to no known process."));
        }
        return element;
    }
    auto element = accessibility_->read_focused_element(pid);
    if (!element || !*element || !(*element)->identity()) {
        log::debug(kLog,
                   "The target app's focused accessible element is unavailable; trying the "
                   "desktop's focused element");
        element = accessibility_->read_desktop_focused_element();
        if (!element || !*element) {
            return nullptr;
        }
    }
    const std::optional<pid_t> owner = (*element)->process_id();
    if (!owner) {
        return std::unexpected(std::string("The focused field belongs to no known process."));
    }
    if (*owner != pid) {
        log::debug(kLog, "Rejected focused element from pid {}; expected destination pid {}",
                   *owner, pid);
        return nullptr;
    }
    return element;
}

bool AccessibilityFieldReader::bind_focused_field(pid_t pid,
                                                  accessibility::FocusedElement& element) {
    const std::optional<accessibility::ElementIdentity> identity = element.identity();
    if (!identity) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if ((bound_pid_ && *bound_pid_ != pid) || (bound_element_ && *bound_element_ != *identity)) {
        return false;
    }
    bound_pid_ = pid;
    bound_element_ = identity;
    return true;
}

std::expected<std::optional<std::string>, std::string>
AccessibilityFieldReader::read_focused_field_text() {
    if (!accessibility_->is_trusted()) {
        log::warn(kLog,
                  "Accessibility permissions not yet granted; unable to read focused field "
                  "text");
        return std::nullopt;
    }
    const auto pid = resolve_destination_pid();
    if (!pid) {
        return std::unexpected(pid.error());
    }
    if (!*pid) {
        log::debug(kLog, "Could not resolve destination app pid for bundle {}",
                   debug_form(bundle_id_));
        return std::nullopt;
    }
    if (!destination_in_front(**pid)) {
        log::debug(kLog, "Destination app pid {} is no longer frontmost; skipping field read",
                   **pid);
        return std::nullopt;
    }
    auto element = read_focused_element(**pid);
    if (!element) {
        return std::unexpected(element.error());
    }
    if (!*element) {
        log::debug(kLog, "No readable focused UI element for destination pid {}", **pid);
        return std::nullopt;
    }
    if (!bind_focused_field(*(*element)->process_id(), **element)) {
        log::debug(kLog, "Focused text field changed during correction monitoring");
        return std::nullopt;
    }
    // A password field is bound like any other, so that it is never taken for another field,
    // but its text is never read.
    if ((*element)->is_secret()) {
        log::debug(kLog, "Focused field is a password field; its text is not read");
        return std::nullopt;
    }
    return read_field_text(**element);
}

std::expected<bool, std::string> AccessibilityFieldReader::is_same_focused_field() {
    const auto pid = resolve_destination_pid();
    if (!pid) {
        return std::unexpected(pid.error());
    }
    if (!*pid) {
        log::debug(kLog, "Destination application identity was never captured; stopping monitor");
        return false;
    }
    if (!destination_in_front(**pid)) {
        return false;
    }
    std::optional<accessibility::ElementIdentity> bound;
    {
        std::lock_guard lock(mutex_);
        bound = bound_element_;
    }
    if (!bound) {
        return true;
    }
    auto element = read_focused_element(**pid);
    if (!element) {
        return std::unexpected(element.error());
    }
    return *element && (*element)->identity() == bound;
}

}  // namespace wim_dax::correction_tracker
