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

class HeadlessAccessibility final : public Accessibility {
public:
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
    std::unique_ptr<SelectionObserver> create_observer(pid_t pid, FocusedElement& element) override;

private:
    class Element;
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
    std::set<Observer*> observers_;
    std::size_t slices_ = 0;
    std::vector<std::string> calls_;
};

std::string notification_name(Notification notification);

}  // namespace wim_dax::accessibility
