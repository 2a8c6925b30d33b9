#pragma once

// The selection actions of the running application, with the services of the moment.

#include <memory>

#include "actions/text_output/paste_step_services.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// Each starts its action on the blocking pool and returns at once; before set-up made what it
// needs, it logs why nothing happens.
void start_translate_selection(const std::weak_ptr<shell::App>& app);
void start_speak_selection(const std::weak_ptr<shell::App>& app);
void start_speak_last_output(const std::weak_ptr<shell::App>& app);

// The paste step's read-back: the shortcut playback of the selection actions.
std::shared_ptr<actions::text_output::SpeechReadback> selection_speech_readback(
    const shell::AppHandle& app);

}  // namespace wim_dax::app
