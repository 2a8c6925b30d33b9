#include "audio_toolkit/recording/audio_app.h"

namespace wim_dax::audio_toolkit::recording {

void emit_event(const AudioApp& app, std::string_view event, const nlohmann::json& payload) {
    if (app.events) {
        (void)app.events->emit(event, payload);
    }
}

}  // namespace wim_dax::audio_toolkit::recording
