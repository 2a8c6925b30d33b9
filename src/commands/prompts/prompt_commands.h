#pragma once

// The refinement prompts the user keeps: add, change, delete, and choose the one in force.

#include <expected>
#include <functional>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::prompts {

struct PromptServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    // Milliseconds since the Unix epoch; empty: the system clock.
    std::function<long long()> now_ms;
};

using Result = std::expected<void, std::string>;

// Appends {"prompt_<now in ms>", name, prompt} and answers it; the selection stays.
std::expected<settings::LLMPrompt, std::string> add_post_process_prompt(
    const PromptServices& services, const std::string& name, const std::string& prompt);
Result update_post_process_prompt(const PromptServices& services, const std::string& id,
                                  const std::string& name, const std::string& prompt);
// Refused while one prompt or none is left; a deleted selection moves to the first prompt.
Result delete_post_process_prompt(const PromptServices& services, const std::string& id);
Result set_post_process_selected_prompt(const PromptServices& services, const std::string& id);

// {"id", "name", "prompt"}.
nlohmann::ordered_json prompt_json(const settings::LLMPrompt& prompt);

// The four commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_prompt_commands(platform::CommandDispatcher& dispatcher,
                                                          const PromptServices& services);

}  // namespace wim_dax::commands::prompts
