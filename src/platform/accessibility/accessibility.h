#pragma once

// What the desktop's accessibility service tells about another application: its focused text
// element, that element's selected text, and notifications that the selection, the focus or
// the front window may have changed.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace wim_dax::accessibility {

// The answer of one selected-text read.
struct SelectedTextRead {
    enum class Kind { Text, NoValue, Unsupported };
    Kind kind = Kind::NoValue;
    std::string text;    // Text only
    int error_code = 0;  // Unsupported only
};

class FocusedElement {
public:
    virtual ~FocusedElement() = default;
    virtual SelectedTextRead selected_text() = 0;
};

// What a selection observer can be told about; the first three concern the application, the
// last two the focused element.
enum class Notification {
    ApplicationDeactivated,
    FocusedUIElementChanged,
    FocusedWindowChanged,
    SelectedTextChanged,
    ValueChanged,
};

// Delivers its notifications on the thread that runs `run_slice`, and only there.
class SelectionObserver {
public:
    virtual ~SelectionObserver() = default;
    // Fails with the service's error code.
    virtual std::expected<void, int> add_notification(Notification notification,
                                                      std::function<void()> callback) = 0;
    // Handles pending notifications, waiting at most `limit` for one.
    virtual void run_slice(std::chrono::milliseconds limit) = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may read other applications through the service.
    virtual bool is_trusted() = 0;
    // The focused text element of the application `pid`; null when it has none. Fails with a
    // sentence when the service cannot be asked.
    virtual std::expected<std::unique_ptr<FocusedElement>, std::string> read_focused_element(
        pid_t pid) = 0;
    // An observer of the application `pid` and of `element`; null when none can be made.
    virtual std::unique_ptr<SelectionObserver> create_observer(pid_t pid,
                                                               FocusedElement& element) = 0;
};

}  // namespace wim_dax::accessibility
