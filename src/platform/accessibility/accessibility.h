#pragma once

// What the desktop's accessibility service tells about another application: its focused text
// element, that element's selected text, notifications that the selection, the focus or the
// front window may have changed, and the address of the page a browser window shows.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wim_dax::accessibility {

// The answer of one selected-text read.
struct SelectedTextRead {
    enum class Kind { Text, NoValue, Unsupported };
    Kind kind = Kind::NoValue;
    std::string text;    // Text only
    int error_code = 0;  // Unsupported only
};

// The text attributes a field reader asks for, in the order it asks.
enum class TextAttribute { Value, SelectedText, Title };

// One attribute read: its text when it has one, else the service's error code (0: no error,
// just no text).
struct AttributeRead {
    std::optional<std::string> text;
    int error_code = 0;
};

// Which UI element it is, stable while the element lives: two reads of one element agree.
struct ElementIdentity {
    std::string bus_name;
    std::string path;
    bool operator==(const ElementIdentity&) const = default;
};

class FocusedElement {
public:
    virtual ~FocusedElement() = default;
    virtual SelectedTextRead selected_text() = 0;
    // The element's whole text, its selection or its name.
    virtual AttributeRead read_text_attribute(TextAttribute attribute) = 0;
    // None for a stand-in that is no UI element (the PRIMARY selection).
    virtual std::optional<ElementIdentity> identity() = 0;
    virtual std::optional<pid_t> process_id() = 0;
    // A password field, whose text is never read.
    virtual bool is_secret() = 0;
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
    // The element focused on the whole desktop, in whatever application; null when none.
    virtual std::expected<std::unique_ptr<FocusedElement>, std::string>
    read_desktop_focused_element() = 0;
    // An observer of the application `pid` and of `element`; null when none can be made.
    virtual std::unique_ptr<SelectionObserver> create_observer(pid_t pid,
                                                               FocusedElement& element) = 0;
    // The address of the page in a window of the browser `pid` (without one, in the active
    // window of whatever application), read within `limit`: none when no window shows one in
    // time. Fails with a sentence when the service cannot be asked.
    virtual std::expected<std::optional<std::string>, std::string> read_page_address(
        std::optional<pid_t> pid, std::chrono::milliseconds limit) = 0;
};

}  // namespace wim_dax::accessibility
