/*
 * Starts a detached thread for each recording handed in, and does nothing without samples or an
 * event sink.
 */
#include "convo/voice_cloning_manager.h"

#include <thread>

#include "convo/continuous_cloning.h"
#include "platform/log/log.h"

namespace wim_dax::convo {

void VoiceCloningManager::submit(std::shared_ptr<const std::vector<float>> samples,
                                 std::string text) {
    if (!samples || !events_) {
        return;
    }
    try {
        // The thread outlives this call, so it holds shared ownership of the sink and samples and
        // its own text.
        std::thread([events = events_, samples = std::move(samples), text = std::move(text)] {
            run_continuous_cloning(*events, *samples, text);
        }).detach();
    } catch (const std::system_error& failed) {
        log::warn("wim_dax::managers::continuous_cloning", "Continuous cloning could not start: {}",
                  failed.what());
    }
}

}  // namespace wim_dax::convo
