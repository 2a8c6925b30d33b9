#pragma once

// The spoken-conversation controller and the continuous voice-cloning manager, as the
// application holds them: no conversation runs and nothing is collected until one is started.

#include <memory>

namespace wim_dax::convo {

struct ConvoController {};

struct VoiceCloningManager {};

}  // namespace wim_dax::convo
