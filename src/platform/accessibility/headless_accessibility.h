#pragma once

// Accessibility without a desktop: each application's selection answers are scripted, every
// call is kept in order, and a test fires notifications that the next observer slice delivers.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility/accessibility.h"

namespace wim_dax::accessibility {

// A focused field as a script describes it.
struct ScriptedField {
    ElementIdentity identity;
    pid_t pid = 0;
    std::string value;
    std::string selected;
    std::string title;
    bool secret = false;
    // False for an element without text of its own (a button): its value reads as no text.
    bool has_text = true;
};

class HeadlessAccessibility final : public Accessibility {
public:
    // The focused element of `pid` is this field from now on (none: `pid` has no focused
    // element); a field script takes precedence over the selection reads.
    void set_focused_field(pid_t pid, std::optional<ScriptedField> field);
    // The element focused on the whole desktop.
    void set_desktop_focused_field(std::optional<ScriptedField> field);
    void set_trusted(bool trusted);
    // The answers of successive selected-text reads of `pid`'s focused element; the last one
    // repeats. An application without answers has no focused element.
    void set_selection_reads(pid_t pid, std::vector<SelectedTextRead> reads);
    void set_focus_error(pid_t pid, std::string error);
    // The focused element of `pid` is found `count` more times, then no more.
    void lose_focus_after(pid_t pid, std::size_t count);
    void set_observer_available(bool available);
    void fail_notification(Notification notification, int error_code);

    // Queued for every live observer; delivered by its next slice.
    void fire(Notification notification);
    // Waits until some observer has run `count` slices in all.
    bool wait_for_slices(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t live_observers() const;
    // "trusted", "focus 42", "read 42", "observe 42", "add SelectedTextChanged", ...
    std::vector<std::string> calls() const;

    bool is_trusted() override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_focused_element(
        pid_t pid) override;
    std::expected<std::unique_ptr<FocusedElement>, std::string> read_desktop_focused_element()
        override;
    std::unique_ptr<SelectionObserver> create_observer(pid_t pid, FocusedElement& element) override;
    // No browser runs without a desktop: never an address.
    std::expected<std::optional<std::string>, std::string> read_page_address(
        std::optional<pid_t> pid, std::chrono::milliseconds limit) override;

private:
    class Element;
    class FieldElement;
    class Observer;
    struct Script {
        std::vector<SelectedTextRead> reads;
        std::size_t next = 0;
        std::optional<std::size_t> finds_left;
        std::optional<std::string> error;
    };

    SelectedTextRead next_read(pid_t pid);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool trusted_ = true;
    bool observer_available_ = true;
    std::map<Notification, int> failing_;
    std::map<pid_t, Script> scripts_;
    std::map<pid_t, std::optional<ScriptedField>> fields_;
    std::optional<ScriptedField> desktop_field_;
    std::set<Observer*> observers_;
    std::size_t slices_ = 0;
    std::vector<std::string> calls_;
};

std::string notification_name(Notification notification);

}  // namespace wim_dax::accessibility
