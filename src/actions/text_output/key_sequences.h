#pragma once

// The key strokes of a paste, a copy and a submit key. A sequence stops at its first failing step
// and releases the keys it holds before returning that step's error.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "platform/input_synthesis/input_synthesis.h"
#include "settings/settings_enums.h"

namespace wim_dax::actions::text_output {

using Sleep = std::function<void(std::chrono::milliseconds)>;

// Between the click of the main key and the release of the held keys.
inline constexpr std::chrono::milliseconds kPasteKeyPause{100};

// For a clipboard method (ctrl_v, ctrl_shift_v, shift_insert); other methods send nothing.
std::expected<void, std::string> send_paste_keys(input_synthesis::InputSynthesis& input,
                                                 settings::PasteMethod method, const Sleep& sleep);

// Control+C, with Shift for a terminal's copy key (Control+C interrupts its program).
std::expected<void, std::string> send_copy_keys(input_synthesis::InputSynthesis& input,
                                                bool shifted, const Sleep& sleep);

std::expected<void, std::string> send_submit_key(input_synthesis::InputSynthesis& input,
                                                 settings::AutoSubmitKey key);

}  // namespace wim_dax::actions::text_output
