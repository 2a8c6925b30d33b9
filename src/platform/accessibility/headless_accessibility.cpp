#include "platform/accessibility/headless_accessibility.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace wim_dax::accessibility {

std::string notification_name(Notification notification) {
    switch (notification) {
        case Notification::ApplicationDeactivated:
            return "ApplicationDeactivated";
        case Notification::FocusedUIElementChanged:
            return "FocusedUIElementChanged";
        case Notification::FocusedWindowChanged:
            return "FocusedWindowChanged";
        case Notification::SelectedTextChanged:
            return "SelectedTextChanged";
        case Notification::ValueChanged:
            return "ValueChanged";
    }
    return "?";
}

class HeadlessAccessibility::Element final : public FocusedElement {
public:
    Element(HeadlessAccessibility& owner, pid_t pid) : owner_(owner), pid_(pid) {}
    SelectedTextRead selected_text() override { return owner_.next_read(pid_); }
    AttributeRead read_text_attribute(TextAttribute) override { return {}; }
    std::optional<ElementIdentity> identity() override { return std::nullopt; }
    std::optional<pid_t> process_id() override { return pid_; }
    bool is_secret() override { return false; }

private:
    HeadlessAccessibility& owner_;
    pid_t pid_;
};

class HeadlessAccessibility::FieldElement final : public FocusedElement {
public:
    explicit FieldElement(ScriptedField field) : field_(std::move(field)) {}
    SelectedTextRead selected_text() override {
        if (field_.selected.empty()) {
            return {};
        }
        return {.kind = SelectedTextRead::Kind::Text, .text = field_.selected};
    }
    AttributeRead read_text_attribute(TextAttribute attribute) override {
        switch (attribute) {
            case TextAttribute::Value:
                return field_.has_text ? AttributeRead{.text = field_.value} : AttributeRead{};
            case TextAttribute::SelectedText:
                return {.text = field_.selected};
            case TextAttribute::Title:
                return {.text = field_.title};
        }
        return {};
    }
    std::optional<ElementIdentity> identity() override { return field_.identity; }
    std::optional<pid_t> process_id() override { return field_.pid; }
    bool is_secret() override { return field_.secret; }

private:
    ScriptedField field_;
};

class HeadlessAccessibility::Observer final : public SelectionObserver {
public:
    explicit Observer(HeadlessAccessibility& owner) : owner_(owner) {}
    ~Observer() override {
        std::lock_guard lock(owner_.mutex_);
        owner_.observers_.erase(this);
    }

    std::expected<void, int> add_notification(Notification notification,
                                              std::function<void()> callback) override {
        std::lock_guard lock(owner_.mutex_);
        owner_.calls_.push_back("add " + notification_name(notification));
        if (const auto failing = owner_.failing_.find(notification);
            failing != owner_.failing_.end()) {
            return std::unexpected(failing->second);
        }
        callbacks_.emplace(notification, std::move(callback));
        return {};
    }

    void run_slice(std::chrono::milliseconds limit) override {
        std::vector<std::function<void()>> due;
        {
            std::unique_lock lock(owner_.mutex_);
            owner_.changed_.wait_for(lock, limit, [&] { return !pending_.empty(); });
            for (const Notification fired : pending_) {
                if (const auto found = callbacks_.find(fired); found != callbacks_.end()) {
                    due.push_back(found->second);
                }
            }
            pending_.clear();
            ++owner_.slices_;
        }
        owner_.changed_.notify_all();
        for (const auto& callback : due) {
            callback();
        }
    }

    // Under the owner's mutex.
    void queue(Notification notification) { pending_.push_back(notification); }

private:
    HeadlessAccessibility& owner_;
    std::map<Notification, std::function<void()>> callbacks_;
    std::vector<Notification> pending_;
};

void HeadlessAccessibility::set_focused_field(pid_t pid, std::optional<ScriptedField> field) {
    std::lock_guard lock(mutex_);
    fields_[pid] = std::move(field);
}

void HeadlessAccessibility::set_desktop_focused_field(std::optional<ScriptedField> field) {
    std::lock_guard lock(mutex_);
    desktop_field_ = std::move(field);
}

void HeadlessAccessibility::set_trusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void HeadlessAccessibility::set_selection_reads(pid_t pid, std::vector<SelectedTextRead> reads) {
    std::lock_guard lock(mutex_);
    scripts_[pid].reads = std::move(reads);
    scripts_[pid].next = 0;
}

void HeadlessAccessibility::set_focus_error(pid_t pid, std::string error) {
    std::lock_guard lock(mutex_);
    scripts_[pid].error = std::move(error);
}

void HeadlessAccessibility::lose_focus_after(pid_t pid, std::size_t count) {
    std::lock_guard lock(mutex_);
    scripts_[pid].finds_left = count;
}

void HeadlessAccessibility::set_observer_available(bool available) {
    std::lock_guard lock(mutex_);
    observer_available_ = available;
}

void HeadlessAccessibility::fail_notification(Notification notification, int error_code) {
    std::lock_guard lock(mutex_);
    failing_[notification] = error_code;
}

void HeadlessAccessibility::fire(Notification notification) {
    {
        std::lock_guard lock(mutex_);
        for (Observer* observer : observers_) {
            observer->queue(notification);
        }
    }
    changed_.notify_all();
}

bool HeadlessAccessibility::wait_for_slices(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return slices_ >= count; });
}

std::size_t HeadlessAccessibility::live_observers() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

std::vector<std::string> HeadlessAccessibility::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool HeadlessAccessibility::is_trusted() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("trusted");
    return trusted_;
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
HeadlessAccessibility::read_focused_element(pid_t pid) {
    std::lock_guard lock(mutex_);
    calls_.push_back(fmt::format("focus {}", pid));
    if (const auto field = fields_.find(pid); field != fields_.end()) {
        if (!field->second) {
            return nullptr;
        }
        return std::make_unique<FieldElement>(*field->second);
    }
    const auto found = scripts_.find(pid);
    if (found == scripts_.end() || (found->second.reads.empty() && !found->second.error)) {
        return nullptr;
    }
    Script& script = found->second;
    if (script.error) {
        return std::unexpected(*script.error);
    }
    if (script.finds_left) {
        if (*script.finds_left == 0) {
            return nullptr;
        }
        --*script.finds_left;
    }
    return std::make_unique<Element>(*this, pid);
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
HeadlessAccessibility::read_desktop_focused_element() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("desktop focus");
    if (!desktop_field_) {
        return nullptr;
    }
    return std::make_unique<FieldElement>(*desktop_field_);
}

std::unique_ptr<SelectionObserver> HeadlessAccessibility::create_observer(pid_t pid,
                                                                          FocusedElement&) {
    std::lock_guard lock(mutex_);
    calls_.push_back(fmt::format("observe {}", pid));
    if (!observer_available_) {
        return nullptr;
    }
    auto observer = std::make_unique<Observer>(*this);
    observers_.insert(observer.get());
    return observer;
}

std::expected<std::optional<std::string>, std::string> HeadlessAccessibility::read_page_address(
    std::optional<pid_t>, std::chrono::milliseconds) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("page address");
    return std::nullopt;
}

SelectedTextRead HeadlessAccessibility::next_read(pid_t pid) {
    std::lock_guard lock(mutex_);
    calls_.push_back(fmt::format("read {}", pid));
    Script& script = scripts_[pid];
    if (script.reads.empty()) {
        return {};
    }
    const std::size_t index = std::min(script.next, script.reads.size() - 1);
    ++script.next;
    return script.reads[index];
}

}  // namespace wim_dax::accessibility
