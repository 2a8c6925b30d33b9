#pragma once

// logind's PrepareForSleep(true) on the system bus, watched over sd-bus.

#include "platform/native_bridge/meeting_capture/capture_backend.h"

namespace wim_dax::platform::native_bridge {

class LogindSleepNotices final : public SleepNotices {
public:
    // Null without a system bus (one debug line says so).
    std::unique_ptr<SleepWatch> watch(std::function<void()> going_to_sleep) override;
};

}  // namespace wim_dax::platform::native_bridge
