#pragma once

// A dictation in selection mode: the spoken words are instructions for rewriting the text that
// was selected when the dictation started.

#include <optional>
#include <string>

#include "llm/chat_client.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_types.h"

namespace wim_dax::actions {

// The parts of a dictation run that the rewrite reads and changes.
struct SelectionRewriteRun {
    std::string selection;  // may be empty when nothing was captured in time
    int capture_kind = 0;   // 1 accessibility capture (adaptive probe), 0 simulated copy
    std::string current_text;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> paste_text;
};

struct SelectionRewriteServices {
    llm::LlmClient& llm;
    llm::PlatformLanguageModel& platform_llm;
    secrets::SecretStore& secrets;
    platform::EventSink& events;  // "rewrite-error"
};

// The rewritten text, also put into the run; none (and no paste) when nothing was selected,
// policy refused the provider or the model gave nothing usable.
std::optional<std::string> rewrite_selection_in_pipeline(const SelectionRewriteServices& services,
                                                         const settings::AppSettings& settings,
                                                         SelectionRewriteRun& run);

}  // namespace wim_dax::actions
