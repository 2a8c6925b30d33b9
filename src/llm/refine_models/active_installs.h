#pragma once

// The refine installs in progress, by model id, each with the flag that cancels it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::llm::refine_models {

class ActiveRefineInstalls {
public:
    // The new flag, or none when the id is already installing.
    std::optional<models::CancelFlag> insert(std::string_view model_id);
    void remove(std::string_view model_id);
    bool contains(std::string_view model_id) const;
    std::optional<models::CancelFlag> flag(std::string_view model_id) const;
    std::vector<std::string> ids() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, models::CancelFlag, std::less<>> installs_;
};

ActiveRefineInstalls& active_refine_installs();

std::vector<std::string> get_active_refine_installs();

// Raises the install's flag and announces "cancelling"; an id not installing is left alone.
void cancel_refine_model_install(platform::EventSink& events, std::string_view model_id);

}  // namespace wim_dax::llm::refine_models
