#include "text_rules/preview_text_stages.h"

#include <algorithm>

#include "llm/llm_client.h"
#include "platform/logging/log.h"
#include "settings/settings_normalization.h"
#include "text_rules/chinese_script.h"
#include "text_rules/unicode_chars.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::text_rules {
namespace {

using settings::AppSettings;
using settings::PostProcessCleanupLevel;
using settings::PostProcessProvider;

constexpr std::string_view kLogTarget = "wim_dax::actions::post_process";

constexpr std::string_view kBuiltinInstructions =
    "You clean up dictated transcripts. Fix punctuation, capitalisation and obvious recognition "
    "errors, remove hesitations, and keep the speaker's words and meaning. Return only the "
    "cleaned text.";

bool has_bullet_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trim_start(text.substr(start, end - start));
        if (line.starts_with("- ") || line.starts_with("* ")) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

const PostProcessProvider* selected_provider(const AppSettings& settings) {
    const auto& providers = settings.post_process_providers;
    const auto found = std::find_if(providers.begin(), providers.end(), [&](const auto& provider) {
        return provider.id == settings.post_process_provider_id;
    });
    return found == providers.end() ? nullptr : &*found;
}

// The selected prompt's text, or none (logged) when refinement has no prompt to follow.
std::optional<std::string> selected_prompt(const AppSettings& settings) {
    if (!settings.post_process_selected_prompt_id) {
        log::debug(kLogTarget, "Post-processing skipped because no prompt is selected");
        return std::nullopt;
    }
    const auto& prompts = settings.post_process_prompts;
    const auto found = std::find_if(prompts.begin(), prompts.end(), [&](const auto& prompt) {
        return prompt.id == *settings.post_process_selected_prompt_id;
    });
    if (found == prompts.end()) {
        log::debug(kLogTarget, "Post-processing skipped because prompt '{}' was not found",
                   *settings.post_process_selected_prompt_id);
        return std::nullopt;
    }
    if (is_blank(found->prompt)) {
        log::debug(kLogTarget, "Post-processing skipped because the selected prompt is empty");
        return std::nullopt;
    }
    return found->prompt;
}

struct ToneContext {
    ActiveAppContext app;
    std::string tone_id;
    std::string instruction;
};

// The tone of the write rule for the application, when app-aware tone is on.
std::optional<ToneContext> tone_context(const AppSettings& settings, const ActiveAppContext& app) {
    if (!settings.app_aware_tone_enabled) {
        return std::nullopt;
    }
    const auto resolved = resolve_write_rule(
        settings.write_rules, AppContext{app.bundle_id, app.localized_name}, std::nullopt);
    if (!resolved || !resolved->overrides.tone_id) {
        return std::nullopt;
    }
    const std::string& tone_id = *resolved->overrides.tone_id;
    const auto& tones = settings.tone_definitions;
    const auto tone = std::find_if(tones.begin(), tones.end(), [&](const auto& definition) {
        return definition.id == tone_id;
    });
    if (tone == tones.end()) {
        return std::nullopt;
    }
    return ToneContext{app, tone_id, tone->instruction};
}

std::string system_prompt(const std::optional<ToneContext>& tone, const std::string& prompt) {
    std::string text(kBuiltinInstructions);
    if (tone) {
        text += "\n\nTone: " + tone->instruction;
    }
    return text + "\n\nAdditional custom instructions:\n" + std::string(trim(prompt));
}

}  // namespace

std::optional<std::string> BasicPreviewTextStages::convert_chinese_script(
    const AppSettings& settings, const std::string& text) {
    return text_rules::convert_chinese_script(settings, text);
}

DictionaryPass BasicPreviewTextStages::apply_personal_dictionary(
    const std::string& text, const std::vector<settings::DictionaryEntry>& entries) {
    return text_rules::apply_personal_dictionary(text, entries);
}

std::optional<PostProcessResult> BasicPreviewTextStages::post_process_transcript(
    const PostProcessRequest& request) {
    const AppSettings& settings = request.settings;
    if (settings.post_process_cleanup_level == PostProcessCleanupLevel::Raw) {
        log::debug(kLogTarget, "Skipping post-process because cleanup level is raw");
        return std::nullopt;
    }
    const PostProcessProvider* provider = selected_provider(settings);
    if (provider == nullptr) {
        log::debug(kLogTarget, "Post-processing enabled but no provider is selected");
        return std::nullopt;
    }
    const bool local = settings::is_local_provider(*provider);
    if (settings.local_privacy_mode && !local) {
        log::warn(kLogTarget,
                  "Local privacy mode blocked non-local provider '{}'; skipping post-processing",
                  provider->id);
        return std::nullopt;
    }
    const ActiveAppContext app{request.bundle_id, request.app_name};
    if (provider->id == "apple_intelligence") {
        log::debug(kLogTarget,
                   "Apple Intelligence selected but not currently available on this device");
        if (!settings.fallback_to_raw_on_failure) {
            return std::nullopt;
        }
        DictionaryPass corrected =
            apply_personal_dictionary(request.text, settings.personal_dictionary);
        return sanitize_llm_output({settings, request.text, corrected.text, corrected.text,
                                    std::move(corrected.hits), ContextImpactMetadata{}, app,
                                    std::nullopt});
    }
    if (provider->id == "wim_dax_local" && llm_context_ == nullptr) {
        log::debug(kLogTarget,
                   "Post-processing skipped because the local model server is not run here");
        return std::nullopt;
    }
    const auto model = settings.post_process_models.find(provider->id);
    if (model == settings.post_process_models.end() || is_blank(model->second)) {
        log::debug(kLogTarget,
                   "Post-processing skipped because provider '{}' has no model configured",
                   provider->id);
        return std::nullopt;
    }
    const std::optional<std::string> prompt = selected_prompt(settings);
    if (!prompt) {
        return std::nullopt;
    }
    log::debug(kLogTarget, "Starting LLM post-processing with provider '{}' (model: {})",
               provider->id, model->second);
    DictionaryPass corrected =
        apply_personal_dictionary(request.text, settings.personal_dictionary);
    if (!corrected.hits.empty()) {
        log::debug(kLogTarget,
                   "Applied {} personal dictionary correction(s) before LLM post-processing",
                   corrected.hits.size());
    }
    const std::optional<ToneContext> tone = tone_context(settings, app);
    auto answer = llm::llm_chat_with_options(
        api_key_ ? api_key_(provider->id).value_or("") : "", corrected.text,
        {.system_prompt = system_prompt(tone, *prompt)}, *provider, model->second, llm_context_);
    if (!answer) {
        log::error(kLogTarget,
                   "LLM post-processing failed for provider '{}': {}. Falling back to original "
                   "transcription.",
                   provider->id, answer.error());
        return std::nullopt;
    }
    if (!*answer) {
        log::error(kLogTarget, "LLM API response has no content");
        return std::nullopt;
    }
    const std::string cleaned(trim(remove_zero_width(**answer)));
    if (cleaned.empty()) {
        log::warn(kLogTarget,
                  "LLM post-processing for provider '{}' returned non-transcript output; falling "
                  "back to non-LLM result",
                  provider->id);
        return std::nullopt;
    }
    log::debug(kLogTarget,
               "LLM post-processing succeeded for provider '{}'. Output length: {} chars",
               provider->id, cleaned.size());
    return sanitize_llm_output({settings, request.text, corrected.text, cleaned,
                                std::move(corrected.hits),
                                ContextImpactMetadata{.context_sent_externally = false},
                                tone ? std::optional<ActiveAppContext>(tone->app) : std::nullopt,
                                tone ? std::optional<std::string>(tone->tone_id) : std::nullopt});
}

PostProcessResult BasicPreviewTextStages::sanitize_llm_output(const SanitizeRequest& request) {
    const PostProcessCleanupLevel level = request.settings.post_process_cleanup_level;
    std::string final_text = remove_zero_width(request.candidate);
    const std::size_t final_words = word_count(final_text);
    PostProcessEdits edits{
        .removed_false_starts = final_words < word_count(request.raw_text),
        .removed_fillers = final_words < word_count(request.normalized_text),
        .added_bullets = has_bullet_line(trim(final_text)),
        .added_paragraphs = final_text.find("\n\n") != std::string::npos,
    };
    return PostProcessResult{.raw_text = request.raw_text,
                             .normalized_text = request.normalized_text,
                             .final_text = std::move(final_text),
                             .dictionary_hits = request.dictionary_hits,
                             .context_impact = request.context_impact,
                             .edits = edits,
                             .mode = post_process_mode_for(level),
                             .cleanup_level = level,
                             .active_app_context = request.app_context,
                             .applied_tone_id = request.tone_id};
}

}  // namespace wim_dax::text_rules
