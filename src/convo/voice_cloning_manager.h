#pragma once

// The continuous voice-cloning manager, as the application holds it: nothing is collected
// until a voice profile is marked for improvement.

namespace wim_dax::convo {

struct VoiceCloningManager {};

}  // namespace wim_dax::convo
