#include "correction_tracker/recent_input_tracker.h"

#include "platform/logging/log.h"

namespace wim_dax::correction_tracker {

void start_recent_input_listener(std::shared_ptr<RecentInputTracker> /*tracker*/) {
    log::warn("correction_tracker", "Failed to start recent input tracker listener: {}",
              "learning corrections from the keyboard is not part of this build");
}

}  // namespace wim_dax::correction_tracker
