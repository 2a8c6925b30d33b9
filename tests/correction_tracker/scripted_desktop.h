#pragma once

// A desktop for the field readers: which process is in front, which applications run, and
// what each one's focused field holds, over the headless accessibility.

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "correction_tracker/focused_field_reader.h"
#include "platform/accessibility/headless_accessibility.h"

namespace wim_dax::correction_tracker::test {

class ScriptedApps final : public DestinationApps {
public:
    void set_front(std::optional<pid_t> pid) {
        std::lock_guard lock(mutex_);
        front_ = pid;
    }
    void set_front_id(std::optional<std::string> bundle_id) {
        std::lock_guard lock(mutex_);
        front_id_ = std::move(bundle_id);
    }
    void set_running(const std::string& bundle_id, pid_t pid) {
        std::lock_guard lock(mutex_);
        running_[bundle_id] = pid;
    }
    std::optional<pid_t> frontmost_app_pid() override {
        std::lock_guard lock(mutex_);
        return front_;
    }
    std::optional<std::string> frontmost_app_id() override {
        std::lock_guard lock(mutex_);
        return front_id_;
    }
    std::expected<std::optional<pid_t>, std::string> running_app_pid(
        const std::string& bundle_id) override {
        std::lock_guard lock(mutex_);
        const auto found = running_.find(bundle_id);
        if (found == running_.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::mutex mutex_;
    std::optional<pid_t> front_;
    std::optional<std::string> front_id_;
    std::map<std::string, pid_t> running_;
};

inline accessibility::ScriptedField field(pid_t pid, std::string path, std::string value) {
    return {.identity = {.bus_name = ":1." + std::to_string(pid), .path = std::move(path)},
            .pid = pid,
            .value = std::move(value),
            .selected = {},
            .title = {},
            .secret = false,
            .has_text = true};
}

struct ScriptedDesktop {
    std::shared_ptr<accessibility::HeadlessAccessibility> accessibility =
        std::make_shared<accessibility::HeadlessAccessibility>();
    std::shared_ptr<ScriptedApps> apps = std::make_shared<ScriptedApps>();

    std::shared_ptr<AccessibilityFieldReader> reader(std::optional<std::string> bundle_id) {
        return std::make_shared<AccessibilityFieldReader>(accessibility, apps,
                                                          std::move(bundle_id));
    }
};

}  // namespace wim_dax::correction_tracker::test
