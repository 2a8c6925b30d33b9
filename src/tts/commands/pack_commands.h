#pragma once

// The offline voice packs: their list, a download in the background that the pages follow by
// its progress events, and their removal.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "platform/threads/thread.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

using ThreadSpawner =
    std::function<std::expected<void, std::string>(threads::ThreadOptions, std::function<void()>)>;

std::vector<TtsPackInfo> get_available_tts_packs(SpeechCore& core);

// Answers once the download thread has started. A pack already downloading is refused, so two
// installers never share one folder.
std::expected<void, std::string> download_tts_pack(
    SpeechCore& core, platform::EventSink& events, const std::string& pack_id,
    const ThreadSpawner& spawn = threads::spawn_detached);

std::expected<void, std::string> remove_tts_pack(SpeechCore& core, const std::string& pack_id);

}  // namespace wim_dax::tts::commands
