#pragma once

#include <string_view>

#include "platform/bridge/event_sink.h"

namespace wim_dax::commands::corrections {

inline constexpr std::string_view kCommandsLogTarget = "wim_dax::commands::corrections";

// Tells every window that the list changed; a refused event is only logged.
void emit_corrections_updated(platform::EventSink& events);

}  // namespace wim_dax::commands::corrections
