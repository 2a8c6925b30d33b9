#pragma once

// The notification service of fake_notification_service.c on the session bus that
// DBUS_SESSION_BUS_ADDRESS names, and the notifications it was given. The including target
// defines WIM_DAX_FAKE_NOTIFICATION_SERVICE (see tests/support/CMakeLists.txt).

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/build_paths.h"

namespace wim_dax::test {

struct ShownNotification {
    std::string app;
    std::string summary;
    std::string body;
};

class FakeNotificationService {
public:
    static std::expected<std::unique_ptr<FakeNotificationService>, std::string> start() {
        std::unique_ptr<FakeNotificationService> service(new FakeNotificationService());
        if (!service->process_.wait_for_output("ready\n", std::chrono::seconds(60)))
            return std::unexpected("The notification service did not take its name: " +
                                   service->process_.output());
        return service;
    }

    // Whether `count` notifications were given, whole, within `limit`.
    bool wait_for_notifications(std::size_t count, std::chrono::milliseconds limit) const {
        return process_.wait_for_output(kEndMark, limit, count);
    }

    // The notifications given so far, in order.
    std::vector<ShownNotification> shown() const {
        const std::string output = process_.output();
        std::vector<ShownNotification> shown;
        for (auto at = output.find("notify "); at != std::string::npos;
             at = output.find("notify ", at)) {
            at += 6;
            ShownNotification notification;
            for (std::string* field :
                 {&notification.app, &notification.summary, &notification.body}) {
                const auto colon = output.find(':', at + 1);
                const auto size = std::stoul(output.substr(at + 1, colon - at - 1));
                *field = output.substr(colon + 1, size);
                at = colon + 1 + size;
            }
            shown.push_back(std::move(notification));
        }
        return shown;
    }

private:
    static constexpr const char* kEndMark = " \x1e\n";

    FakeNotificationService() : process_({WIM_DAX_FAKE_NOTIFICATION_SERVICE}) {}

    BackgroundProcess process_;
};

}  // namespace wim_dax::test
