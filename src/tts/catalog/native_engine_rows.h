#pragma once

// The catalogue rows of the two engines the program runs itself: LFM audio and VibeVoice.

#include <vector>

#include "models/model_platform.h"
#include "settings/settings_types.h"

namespace wim_dax::tts {

// LFM audio first; VibeVoice is unavailable, and its files are not looked at, while Labs is off.
std::vector<models::ProviderDescriptor> native_engine_provider_rows(
    const settings::AppSettings& settings, bool experimental_enabled);

}  // namespace wim_dax::tts
