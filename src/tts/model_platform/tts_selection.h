#pragma once

// Choosing a speech model from the model platform overview: the row is checked against a fresh
// synthesis catalogue, installed when missing, made the active preset's model, announced to the
// local speech runtime when it serves it, and stored in the settings.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "models/model_services.h"

namespace wim_dax::tts {

inline constexpr std::chrono::milliseconds kRuntimeSelectionTimeout{1500};

// The work. Needs `settings`, `events` and `tts` of the services. A failure leaves the stored
// settings as they were.
std::expected<void, std::string> select_tts_platform_model(const models::ModelServices& services,
                                                           std::string provider_id,
                                                           std::optional<std::string> model_id);

// `set_tts_platform_selection`: the work on the command thread "set-tts-platform-selection".
std::expected<void, std::string> set_tts_platform_selection(const models::ModelServices& services,
                                                            std::string provider_id,
                                                            std::optional<std::string> model_id);

}  // namespace wim_dax::tts
