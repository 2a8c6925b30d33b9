#pragma once

// Installing the local speech runtime: the packaged archive first, then the mirror's, which is
// fetched only against a known SHA-256. An installed copy must know every managed model.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/event_sink.h"

namespace wim_dax::tts {

// app.py (under "runtime" or directly) and a config.py naming every managed model id; the
// missing ids are logged.
bool runtime_supports_managed_models(const std::filesystem::path& root);

// An archive is unpacked into `destination`, a folder replaces it.
std::expected<void, std::string> install_bundled_runtime(const std::filesystem::path& source,
                                                         const std::filesystem::path& destination,
                                                         std::string_view label);

// Why `ensure_speech_runtime_installed` would fail before fetching anything: no runtime installed
// or packaged, and no digest to check the mirror's against. None when it can be had.
std::optional<std::string> speech_runtime_unavailable_reason();

// The installed root, installing or replacing it when needed; blocks, two calls one after the
// other. Progress of a download goes to `events` when given.
std::expected<std::filesystem::path, std::string> ensure_speech_runtime_installed(
    platform::EventSink* events);

}  // namespace wim_dax::tts
