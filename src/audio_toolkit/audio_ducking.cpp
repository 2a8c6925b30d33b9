/*
 * Lowers the output volume for a recording and later writes the old values back. Applying reads
 * the master element first and turns to the channels only when the master cannot be read; what was
 * changed is kept in the shared state together with the volumes from before. Restoring takes that
 * state out and writes those volumes. The mutex guards the state, and an empty state means there
 * is nothing to restore, so repeated calls of either kind do no harm to the saved volumes.
 */
#include "audio_toolkit/audio_ducking.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::ducking::platform";
// Applied to the volume as read: 0.8 becomes 0.4, and 0.8 is what gets saved.
constexpr float kDuckingFactor = 0.5f;
constexpr std::uint32_t kMaster = 0;

// Counts only when the element exists, reads and is finite.
std::optional<float> read_element(platform::audio::AudioHost& host, std::uint32_t device,
                                  std::uint32_t element) {
    if (!host.has_volume_element(device, element)) {
        return std::nullopt;
    }
    const auto value = host.volume_scalar(device, element);
    // Checked before clamping, because clamp would pass a NaN through unchanged.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return std::clamp(*value, 0.0f, 1.0f);
}

void skip_unreadable() {
    log::debug(kLog, "Audio ducking skipped because output volume could not be read");
}

DuckingState duck_master(platform::audio::AudioHost& host, const std::atomic<bool>& is_recording,
                         std::uint32_t device, float volume) {
    // The recording may have ended while the volume was being read. The empty result then leaves
    // the shared state as not ducked.
    if (!is_recording) {
        return {};
    }
    // A refused write also gives the empty state, so a later restore does not touch a volume that
    // was never changed.
    if (auto set = set_output_volume_scalar(host, device, kMaster, volume * kDuckingFactor); !set) {
        log::warn(kLog, "Failed to apply audio ducking: {}", set.error());
        return {};
    }
    log::debug(kLog, "Audio ducking applied");
    return DuckedMaster{device, volume};
}

DuckingState duck_channels(platform::audio::AudioHost& host, const std::atomic<bool>& is_recording,
                           std::uint32_t device) {
    DuckedChannels channels{.device = device};
    for (const std::uint32_t element : {1u, 2u}) {
        if (const auto value = read_element(host, device, element)) {
            channels.elements.emplace_back(element, *value);
        }
    }
    // Either channel alone is enough to go on; an unreadable one is simply left out and stays
    // untouched.
    if (channels.elements.empty()) {
        skip_unreadable();
        return {};
    }
    if (!is_recording) {
        return {};
    }
    // One accepted write counts as success, and only the last failure text is kept for the case
    // that none was accepted.
    bool any = false;
    std::string last_failure = "No output channels accepted volume changes";
    for (const auto& [element, volume] : channels.elements) {
        if (auto set = set_output_volume_scalar(host, device, element, volume * kDuckingFactor)) {
            any = true;
        } else {
            last_failure = set.error();
        }
    }
    if (!any) {
        log::warn(kLog, "Failed to apply audio ducking: {}", last_failure);
        return {};
    }
    log::debug(kLog, "Audio ducking applied");
    // Elements that refused the change are returned too; restoring then just writes the volume
    // they had when read.
    return channels;
}

std::expected<void, std::string> restore_channels(platform::audio::AudioHost& host,
                                                  const DuckedChannels& channels) {
    bool any = false;
    std::string last_failure = "No output channels accepted volume restoration";
    for (const auto& [element, volume] : channels.elements) {
        if (auto set = set_output_volume_scalar(host, channels.device, element, volume)) {
            any = true;
        } else {
            last_failure = set.error();
        }
    }
    // Partial success passes here as well. An error is returned only when no element took its old
    // volume.
    if (!any) {
        return std::unexpected(last_failure);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> set_output_volume_scalar(platform::audio::AudioHost& host,
                                                          std::uint32_t device,
                                                          std::uint32_t element, float value) {
    if (!host.has_volume_element(device, element)) {
        return std::unexpected(
            fmt::format("Output device {} does not expose volume element {}", device, element));
    }
    if (auto set = host.set_volume_scalar(device, element, std::clamp(value, 0.0f, 1.0f)); !set) {
        return std::unexpected(
            fmt::format("The sound server rejected volume change for device {}, element {}: {}",
                        device, element, set.error()));
    }
    return {};
}

void apply_audio_ducking(platform::audio::AudioHost& host, const std::atomic<bool>& is_recording,
                         SharedDuckingState& ducking) {
    if (!is_recording) {
        return;
    }
    // Held through the reads and writes below, so a restore starting meanwhile waits until the
    // state records what was ducked.
    std::lock_guard lock(ducking.mutex);
    // Ducking twice would save a volume already halved: 0.8 goes to 0.4, then 0.2, and restoring
    // would bring back only 0.4.
    if (!std::holds_alternative<std::monostate>(ducking.state)) {
        return;
    }
    const auto device = host.default_output_volume_device();
    if (!device) {
        skip_unreadable();
        return;
    }
    // A readable master settles the matter: if writing it fails, the channels are not tried.
    if (const auto master = read_element(host, *device, kMaster)) {
        ducking.state = duck_master(host, is_recording, *device, *master);
        return;
    }
    ducking.state = duck_channels(host, is_recording, *device);
}

void restore_audio_ducking(platform::audio::AudioHost& host, SharedDuckingState& ducking) {
    DuckingState taken;
    {
        std::lock_guard lock(ducking.mutex);
        // Taking the state and emptying it is one step under the lock, so of two restores only one
        // gets the volumes. The writes follow after the lock is released.
        taken = std::exchange(ducking.state, std::monostate{});
    }
    // Starts as success; one of the branches below overwrites it, or the function returns because
    // nothing was ducked.
    std::expected<void, std::string> restored;
    if (const auto* master = std::get_if<DuckedMaster>(&taken)) {
        restored = set_output_volume_scalar(host, master->device, kMaster, master->volume);
    } else if (const auto* channels = std::get_if<DuckedChannels>(&taken)) {
        restored = restore_channels(host, *channels);
    } else {
        return;
    }
    if (!restored) {
        log::warn(kLog, "Failed to restore audio ducking: {}", restored.error());
        return;
    }
    log::debug(kLog, "Audio ducking restored");
}

void spawn_audio_ducking_thread(std::shared_ptr<platform::audio::AudioHost> host,
                                std::shared_ptr<std::atomic<bool>> is_recording,
                                std::shared_ptr<SharedDuckingState> ducking) {
    // Detached: it holds the host and both flags by shared pointer.
    threads::spawn_detached(
        {}, [host, is_recording, ducking] { apply_audio_ducking(*host, *is_recording, *ducking); });
}

void spawn_ducking_restore_thread(std::shared_ptr<platform::audio::AudioHost> host,
                                  std::shared_ptr<SharedDuckingState> ducking) {
    // Detached: it holds the host and the ducking state by shared pointer.
    threads::spawn_detached({}, [host, ducking] { restore_audio_ducking(*host, *ducking); });
}

}  // namespace wim_dax::audio_toolkit
