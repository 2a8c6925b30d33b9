#pragma once

// The one pocketsphinx decoder of the process over the model in speech_model_dir(), loaded on
// first use (about half a second) and again when that folder changes; calls take turns on it.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/native_bridge/pocketsphinx_decoder.h"

namespace wim_dax::platform::native_bridge {

// The sentence for a folder that lacks the model.
std::string speech_model_missing(const std::filesystem::path& dir);

// 16 kHz mono samples decoded as one recording; fails with the model-missing sentence when the
// folder lacks the model.
std::expected<Recognition, std::string> recognize_with_shared_decoder(
    std::span<const float> samples);

}  // namespace wim_dax::platform::native_bridge
