#include "platform/native_bridge/shared_speech_decoder.h"

#include <mutex>
#include <optional>

#include <fmt/core.h>

#include "platform/native_bridge/speech_model.h"

namespace wim_dax::platform::native_bridge {
namespace {

struct SharedDecoder {
    std::mutex mutex;
    std::filesystem::path dir;
    std::optional<PocketsphinxDecoder> decoder;
};

SharedDecoder& shared_decoder() {
    static SharedDecoder shared;
    return shared;
}

}  // namespace

std::string speech_model_missing(const std::filesystem::path& dir) {
    return fmt::format("The speech recogniser's US English model was not found in {}.",
                       dir.string());
}

std::expected<Recognition, std::string> recognize_with_shared_decoder(
    std::span<const float> samples) {
    const auto dir = speech_model_dir();
    const auto model = find_speech_model(dir);
    if (!model) {
        return std::unexpected(speech_model_missing(dir));
    }
    auto& shared = shared_decoder();
    std::lock_guard lock(shared.mutex);
    if (!shared.decoder || shared.dir != dir) {
        shared.decoder.reset();
        auto opened = PocketsphinxDecoder::open(*model);
        if (!opened) {
            return std::unexpected(opened.error());
        }
        shared.decoder.emplace(std::move(*opened));
        shared.dir = dir;
    }
    return shared.decoder->decode(samples);
}

}  // namespace wim_dax::platform::native_bridge
