#pragma once

// The built-in lists and maps that the settings start from.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_records.h"

namespace wim_dax::settings {

// The language-model provider a new record names for refinement and translation. The system
// language model cannot run here, so it is Ollama, the local server a user can install; the
// record starts with refinement off until a provider is set up.
inline constexpr const char* kDefaultLlmProviderId = "ollama";

std::vector<PostProcessProvider> default_post_process_providers();
// Every built-in provider id mapped to its default model.
std::map<std::string, std::string> default_post_process_models();
// Every built-in provider id mapped to the empty key.
std::map<std::string, std::string> default_post_process_api_keys();
std::vector<LLMPrompt> default_post_process_prompts();
std::vector<ToneDefinition> default_tone_definitions();
// The nine shortcuts, keyed by binding id.
std::map<std::string, ShortcutBinding> default_shortcut_bindings();
// The factory combinations of earlier versions, which Linux desktops hold for themselves,
// keyed by binding id.
std::map<std::string, std::string> earlier_default_bindings();

// The model a provider starts with; empty when it has none.
std::string default_model_for_provider(std::string_view provider_id);

// The user's preferred language as a tag ("pt-BR"), or "en" when the system names none.
std::string default_app_language();

}  // namespace wim_dax::settings
