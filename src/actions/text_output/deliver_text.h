#pragma once

// Puts text into the front application by the user's paste method.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_layers.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/app_settings.h"

namespace wim_dax::actions::text_output {

// What delivery reaches of the application; shared, since the clipboard restore outlives the
// call on a thread of its own.
struct TextOutputServices {
    std::shared_ptr<clipboard::Clipboard> clipboard;
    std::shared_ptr<input_synthesis::InputSynthesisState> input;
    std::shared_ptr<dictation::FrontApplication> front_app;
};

// Blocks for the whole delivery, delays included. Fails with one sentence.
std::expected<void, std::string> deliver_text(
    std::string_view text, TextOutputServices services, const settings::AppSettings& settings,
    std::optional<settings::AutoSubmitKey> submit_override);

}  // namespace wim_dax::actions::text_output
