#pragma once

// The system prompt and the user message of a refinement request.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "screen_context/screen_context_snapshot.h"
#include "settings/settings_types.h"

namespace wim_dax::actions {

// The fixed blocks: the screen-context safety rules of the system prompt, and the guardrail and
// reminder for paraphrasing models.
extern const std::string_view kScreenContextSafetyBlock;
extern const std::string_view kParaphrasingGuardrail;
extern const std::string_view kParaphrasingReminder;

// The tone a write rule gives the front application.
struct ToneContext {
    std::string bundle_id;
    std::string localized_name;
    std::string tone_id;
    std::string instruction;
};

std::string build_post_process_system_prompt(settings::PostProcessCleanupLevel level,
                                             const std::optional<ToneContext>& tone,
                                             bool screen_context_present, int rewrite_strength);

struct UserMessageInput {
    std::string_view transcript;  // after the personal dictionary
    int rewrite_strength = 0;
    bool low_boundary_confidence = false;
    const screen_context::ScreenContextSnapshot* screen_context = nullptr;
    bool non_local_provider = false;
};

std::string build_post_process_user_message(const settings::AppSettings& settings,
                                            const UserMessageInput& input);

// Small models that tend to paraphrase (phi-4-mini, nemotron) get a guardrail and a reminder.
bool is_paraphrasing_model(std::string_view model_id);

std::string build_model_system_prompt(std::string_view model_id,
                                      settings::PostProcessCleanupLevel level,
                                      const std::optional<ToneContext>& tone,
                                      bool screen_context_present, int rewrite_strength);
std::string build_model_user_message(std::string_view model_id,
                                     const settings::AppSettings& settings,
                                     const UserMessageInput& input);

// The selected prompt without "${output}" and without trailing blank or "Transcript:" lines.
std::string normalize_custom_instructions(std::string_view prompt);
// Whether a custom prompt only repeats the built-in instructions.
bool is_builtin_prompt_copy(std::string_view text);

// Characters divided by four, rounded up.
std::size_t estimate_prompt_tokens(std::string_view text);

}  // namespace wim_dax::actions
