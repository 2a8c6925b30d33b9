#pragma once

// The process-wide state every creative-audio download shares: the ids being downloaded with
// their cancel flags, the lock that lets one download work at a time, and the progress event.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"

namespace wim_dax::story_studio::creative_audio {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A fresh flag for `model_id`, or none when that id is downloading already (tested and
// inserted under one hold, so two downloads of one model never both register).
std::optional<CancelFlag> register_creative_audio_download(const std::string& model_id);
void unregister_creative_audio_download(const std::string& model_id);
std::optional<CancelFlag> creative_audio_download_cancel_flag(const std::string& model_id);
std::set<std::string> active_creative_audio_download_ids();

// The one permit downloads hold while they work; waiting for it is the "preparing" phase.
std::mutex& creative_audio_download_lock();

// The `creative-audio-download-progress` payload; a percentage that is not finite is null.
nlohmann::ordered_json creative_audio_download_progress(std::string_view model_id,
                                                        std::string_view phase,
                                                        std::optional<double> percentage,
                                                        const std::optional<std::string>& error);
// Sends that payload; a failure to send is ignored.
void emit_creative_audio_download_progress(platform::EventSink& events, std::string_view model_id,
                                           std::string_view phase,
                                           std::optional<double> percentage = std::nullopt,
                                           const std::optional<std::string>& error = std::nullopt);

// Adds 0755 to the file's permission bits; a missing file or any failure is ignored.
void make_executable(const std::filesystem::path& path);

}  // namespace wim_dax::story_studio::creative_audio
