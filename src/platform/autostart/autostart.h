/*
 * Defines the switch for starting at login and a version of it that lives only in memory, with a
 * mutex so that several threads may use it.
 */
#pragma once

// Starting the application when the user logs in.

#include <expected>
#include <mutex>
#include <string>

namespace wim_dax::autostart {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual std::expected<void, std::string> enable() = 0;
    virtual std::expected<void, std::string> disable() = 0;
    // An error means the state could not be determined, which differs from a plain false.
    virtual std::expected<bool, std::string> is_enabled() const = 0;
};

// Remembers the choice for this run only.
class HeadlessAutostart final : public Autostart {
public:
    std::expected<void, std::string> enable() override { return set(true); }
    std::expected<void, std::string> disable() override { return set(false); }
    std::expected<bool, std::string> is_enabled() const override {
        std::lock_guard lock(mutex_);
        return enabled_;
    }

private:
    std::expected<void, std::string> set(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
        return {};
    }

    // Mutable so that the const is_enabled() can lock it too.
    mutable std::mutex mutex_;
    bool enabled_ = false;
};

}  // namespace wim_dax::autostart
