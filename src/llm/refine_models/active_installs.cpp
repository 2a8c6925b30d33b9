#include "llm/refine_models/active_installs.h"

#include "llm/refine_models/refine_app.h"

namespace wim_dax::llm::refine_models {

ActiveRefineInstalls& active_refine_installs() {
    static ActiveRefineInstalls installs;
    return installs;
}

std::vector<std::string> get_active_refine_installs() {
    return active_refine_installs().ids();
}

void cancel_refine_model_install(platform::EventSink& events, std::string_view model_id) {
    const auto flag = active_refine_installs().flag(model_id);
    if (!flag) {
        return;
    }
    // Announced before the flag is raised: the install's own "cancelled" must come last, or the
    // page would be left showing "cancelling".
    emit_event(events, "refine-download-progress",
               {{"model_id", model_id}, {"stage", "cancelling"}});
    (*flag)->store(true, std::memory_order_relaxed);
}

}  // namespace wim_dax::llm::refine_models
