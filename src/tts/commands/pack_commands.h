#pragma once

// The offline voice packs: their list, a download in the background that the pages follow by
// its progress events, and their removal.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "platform/threads/task_group.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

std::vector<TtsPackInfo> get_available_tts_packs(SpeechCore& core);

// Answers once the download thread has started in `downloads`. A pack already downloading is
// refused, so two installers never share one folder. Stopping the group cancels the downloads
// and waits for them: their owner stops it before `core` and `events` go.
std::expected<void, std::string> download_tts_pack(SpeechCore& core, platform::EventSink& events,
                                                   const std::string& pack_id,
                                                   threads::TaskGroup& downloads);

std::expected<void, std::string> remove_tts_pack(SpeechCore& core, const std::string& pack_id);

}  // namespace wim_dax::tts::commands
