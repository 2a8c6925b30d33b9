#pragma once

// The style controls the application knows for the engines and models it supports, offered
// where no engine describes its own.

#include <string_view>
#include <vector>

#include "models/model_platform.h"

namespace wim_dax::tts::catalog {

// For the providers whose controls do not depend on the model; the id is compared exactly.
models::TtsDeliverySupport provider_delivery_support(std::string_view provider_id);

// By the MLX provider, else by the first family named in "<provider> <model>"; may be empty.
std::vector<models::TtsAdvancedControlDescriptor> builtin_model_style_controls(
    std::string_view provider_id, std::string_view model_id);

models::TtsAdvancedControlDescriptor tempo_control(std::string_view description);
models::TtsAdvancedControlDescriptor temperature_control(float default_value);
models::TtsAdvancedControlDescriptor repetition_penalty_control(float default_value);
models::TtsAdvancedControlDescriptor top_p_control(float default_value);
models::TtsAdvancedControlDescriptor top_k_control();

}  // namespace wim_dax::tts::catalog
