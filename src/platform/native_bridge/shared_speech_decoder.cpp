/*
 * Hands out decoders from one process-wide idle list and takes them back when a lease ends. A
 * lease tries the list first and opens a new decoder from the model files only when the list has
 * none for the current folder. The list and its folder change together under one mutex, while
 * opening and decoding run outside it, so a slow load holds up no other user.
 */
#include "platform/native_bridge/shared_speech_decoder.h"

#include <mutex>
#include <vector>

#include <fmt/core.h>

#include "platform/native_bridge/speech_model.h"

namespace wim_dax::platform::native_bridge {
namespace {

// Two cover a dictation decoded as it is spoken while a file is transcribed.
constexpr std::size_t kKeptIdle = 2;

struct IdleDecoders {
    std::mutex mutex;
    std::filesystem::path dir;
    std::vector<std::unique_ptr<StaggeredDecoder>> decoders;
};

IdleDecoders& idle_decoders() {
    // Never destroyed: a lease may end on a thread that outlives the statics.
    static auto* idle = new IdleDecoders;
    return *idle;
}

// An idle decoder of `dir`; those of another folder are dropped.
std::unique_ptr<StaggeredDecoder> take_idle(const std::filesystem::path& dir) {
    auto& idle = idle_decoders();
    std::lock_guard lock(idle.mutex);
    // The list belongs to one folder at a time. A decoder still out on lease from the old folder
    // no longer matches this key when it comes back.
    if (idle.dir != dir) {
        idle.decoders.clear();
        idle.dir = dir;
    }
    if (idle.decoders.empty()) {
        return nullptr;
    }
    auto decoder = std::move(idle.decoders.back());
    idle.decoders.pop_back();
    return decoder;
}

}  // namespace

std::string speech_model_missing(const std::filesystem::path& dir) {
    return fmt::format("The speech recogniser's US English model was not found in {}.",
                       dir.string());
}

SpeechDecoderLease::SpeechDecoderLease(std::unique_ptr<StaggeredDecoder> decoder,
                                       std::filesystem::path dir)
    : decoder_(std::move(decoder)), dir_(std::move(dir)) {}

SpeechDecoderLease::~SpeechDecoderLease() {
    // A moved-from lease holds no decoder and has nothing to give back.
    if (!decoder_) {
        return;
    }
    auto& idle = idle_decoders();
    std::lock_guard lock(idle.mutex);
    // Otherwise the decoder stays in decoder_ and is destroyed with the lease's members, after the
    // lock has been released.
    if (idle.dir == dir_ && idle.decoders.size() < kKeptIdle) {
        idle.decoders.push_back(std::move(decoder_));
    }
}

std::expected<SpeechDecoderLease, std::string> lease_speech_decoder() {
    const auto dir = speech_model_dir();
    // The files are looked up before the idle list, so a folder that has lost its model fails even
    // while a decoder loaded from it sits idle.
    const auto model = find_speech_model(dir);
    if (!model) {
        return std::unexpected(speech_model_missing(dir));
    }
    if (auto decoder = take_idle(dir)) {
        return SpeechDecoderLease(std::move(decoder), dir);
    }
    auto opened = StaggeredDecoder::open(*model);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return SpeechDecoderLease(std::move(*opened), dir);
}

std::expected<Recognition, std::string> recognize_with_shared_decoder(
    std::span<const float> samples) {
    auto decoder = lease_speech_decoder();
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    // The result is made before the lease ends, and the lease's end offers the decoder back to the
    // list.
    return (*decoder)->decode(samples);
}

}  // namespace wim_dax::platform::native_bridge
