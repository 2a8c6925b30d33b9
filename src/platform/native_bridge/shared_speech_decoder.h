#pragma once

// The pocketsphinx decoders of the process over the model in speech_model_dir(), in staggered
// pairs: each pair is loaded on first need (about a second) and kept for the next user; a pair
// busy with one recording is never given to another, and those of an older folder are dropped.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/native_bridge/staggered_decoder.h"

namespace wim_dax::platform::native_bridge {

// The sentence for a folder that lacks the model.
std::string speech_model_missing(const std::filesystem::path& dir);

// A decoder held by one user until the lease goes; then it is kept for the next.
class SpeechDecoderLease {
public:
    SpeechDecoderLease(std::unique_ptr<StaggeredDecoder> decoder, std::filesystem::path dir);
    ~SpeechDecoderLease();
    SpeechDecoderLease(SpeechDecoderLease&&) noexcept = default;
    SpeechDecoderLease& operator=(SpeechDecoderLease&&) noexcept = default;

    StaggeredDecoder& operator*() const { return *decoder_; }
    StaggeredDecoder* operator->() const { return decoder_.get(); }

private:
    std::unique_ptr<StaggeredDecoder> decoder_;
    std::filesystem::path dir_;
};

// A free decoder over the current model folder; fails with the model-missing sentence when the
// folder lacks the model.
std::expected<SpeechDecoderLease, std::string> lease_speech_decoder();

// 16 kHz mono samples decoded as one recording on a leased decoder.
std::expected<Recognition, std::string> recognize_with_shared_decoder(
    std::span<const float> samples);

}  // namespace wim_dax::platform::native_bridge
