#pragma once

// Halving the default output's volume while a recording runs, and putting it back: the master
// element when the device has one, otherwise its first two channels.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/audio/audio_host.h"

namespace wim_dax::audio_toolkit {

// The master element of the device was ducked from `volume`.
struct DuckedMaster {
    std::uint32_t device = 0;
    float volume = 0.0f;
};

// These channel elements were ducked; each keeps its volume from before.
struct DuckedChannels {
    std::uint32_t device = 0;
    std::vector<std::pair<std::uint32_t, float>> elements;
};

// Nothing ducked, or what was.
using DuckingState = std::variant<std::monostate, DuckedMaster, DuckedChannels>;

struct SharedDuckingState {
    std::mutex mutex;
    DuckingState state;
};

// Clamps the value to 0..1.
std::expected<void, std::string> set_output_volume_scalar(platform::audio::AudioHost& host,
                                                          std::uint32_t device,
                                                          std::uint32_t element, float value);

// Does nothing when no recording runs (checked again just before writing) or something is
// already ducked. Failures are logged only.
void apply_audio_ducking(platform::audio::AudioHost& host, const std::atomic<bool>& is_recording,
                         SharedDuckingState& ducking);

// Writes back what was ducked and forgets it, whether or not the writes work.
void restore_audio_ducking(platform::audio::AudioHost& host, SharedDuckingState& ducking);

// Each on an unnamed thread of its own that nobody waits for.
void spawn_audio_ducking_thread(std::shared_ptr<platform::audio::AudioHost> host,
                                std::shared_ptr<std::atomic<bool>> is_recording,
                                std::shared_ptr<SharedDuckingState> ducking);
void spawn_ducking_restore_thread(std::shared_ptr<platform::audio::AudioHost> host,
                                  std::shared_ptr<SharedDuckingState> ducking);

}  // namespace wim_dax::audio_toolkit
