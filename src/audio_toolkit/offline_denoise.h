#pragma once

// Whole-buffer clean-up: conversion to a requested rate with noise removal, by the live chain's
// denoiser or by spectral subtraction.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "audio_toolkit/enhancement_model.h"

namespace wim_dax::audio_toolkit {

// `strength` is used by Spectral only. Fails only when the resampler or the enhancer cannot be
// built, with their texts.
std::expected<std::vector<float>, std::string> resample_and_denoise_buffer(
    std::span<const float> samples, std::uint32_t input_rate, std::uint32_t output_rate,
    EnhancementModel model, float strength);

}  // namespace wim_dax::audio_toolkit
