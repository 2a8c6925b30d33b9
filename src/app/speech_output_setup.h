#pragma once

// Speech output in the running application: the speech manager over the settings, the
// recording flag and the sound server, and the faces of it that the dictation and selection
// actions see.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "actions/selection/tts_manager.h"
#include "platform/shell/app.h"
#include "settings/settings_types.h"
#include "story_studio/story_speech.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::app {

std::shared_ptr<tts::TtsManager> create_speech_manager(const std::weak_ptr<shell::App>& app,
                                                       const settings::AppSettings& settings);

// The registered manager as the selection actions use it; none when there is none.
std::shared_ptr<actions::selection::TtsManager> selection_speech(const shell::AppHandle& app);

// The stop flag of the registered manager's current playback, looked up at each call.
std::shared_ptr<actions::dictation::SpeechPlayback> dictation_speech(
    const std::weak_ptr<shell::App>& app);

// Lists the system voices once on a plain background thread so the first voice list is quick;
// the result, failure included, is dropped.
void warm_system_voices(std::shared_ptr<tts::TtsManager> manager);

// The model use count the speech manager keeps, or a count of its own when none is registered.
std::shared_ptr<models::ModelUsageRegistry> speech_model_usage(const shell::AppHandle& app);

// Story Studio's speech: chunk files rendered by the app's speech manager.
std::shared_ptr<story_studio::StorySpeech> story_speech(const shell::AppHandle& app);

}  // namespace wim_dax::app
