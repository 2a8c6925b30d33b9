/*
 * Rewrites a selected text by spoken instructions and stores the answer in the dictation run. The
 * entry point refuses a blank selection, then the configured provider is looked up, held against
 * the privacy settings and given one prompt, either on the device or through the chat client. The
 * helpers only read the run and answer none on failure. The entry point alone changes it: a
 * failure clears the paste text so that the selection stays as it is, and a success overwrites
 * both the current and the post-processed text.
 */
#include "actions/selection_rewrite.h"

#include <algorithm>

#include <fmt/core.h>

#include "actions/post_process.h"
#include "actions/sanitize.h"
#include "actions/text_compare.h"
#include "core/secrets/secrets.h"
#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "settings/field/cloud_selection_rewrite_allowed.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_normalization.h"

namespace wim_dax::actions {
namespace {

using settings::PostProcessProvider;

constexpr std::string_view kLogTarget = "wim_dax::actions";

constexpr std::string_view kOnDeviceSystemPrompt =
    "You are a local writing assistant. Rewrite the provided text based on spoken instructions "
    "while preserving factual meaning. Return only the rewritten text with no explanations.";

// The result of the emit is dropped, so a message that cannot be sent does not change the outcome
// of the rewrite.
void emit_rewrite_error(platform::EventSink& events, const std::string& message) {
    (void)events.emit("rewrite-error", message);
}

// Logs at warn and tells the user; nothing is rewritten.
std::nullopt_t refuse(platform::EventSink& events, const std::string& message) {
    log::warn(kLogTarget, "{}", message);
    emit_rewrite_error(events, message);
    // The nullopt type converts to an empty optional of whatever type the caller returns, which
    // lets callers write the refusal as their return statement.
    return std::nullopt;
}

// Whether privacy settings allow the provider; refusals are reported.
bool allowed_by_privacy(const SelectionRewriteServices& services,
                        const settings::AppSettings& settings, const PostProcessProvider& provider,
                        int capture_kind) {
    // Local providers pass before either privacy setting is read, so neither setting can stop
    // them.
    if (settings::is_local_provider(provider)) {
        return true;
    }
    // This comes before the cloud permission: in local privacy mode a non-local provider is
    // refused for both capture kinds, even when cloud rewriting is allowed.
    if (settings::field::local_privacy_mode(settings)) {
        log::warn(kLogTarget,
                  "Local privacy mode blocked non-local provider '{}' for rewrite-selection",
                  provider.id);
        emit_rewrite_error(services.events, "Local privacy mode blocked cloud rewrite provider");
        return false;
    }
    // The separate permission applies only to a selection read through accessibility (kind 1); one
    // taken by a simulated copy (kind 0) does not consult it.
    if (capture_kind == 1 && !settings::field::cloud_selection_rewrite_allowed(settings)) {
        log::warn(kLogTarget,
                  "Cloud selection rewrite is disabled by privacy settings for provider '{}'",
                  provider.id);
        emit_rewrite_error(services.events,
                           "Cloud selection rewrite is disabled in Settings (requires explicit "
                           "enablement)");
        return false;
    }
    return true;
}

std::optional<std::string> rewrite_on_device(const SelectionRewriteServices& services,
                                             const std::string& prompt) {
    auto answer =
        services.platform_llm.run_apple_llm(std::string(kOnDeviceSystemPrompt), prompt, 0);
    if (!answer) {
        log::error(kLogTarget, "Apple Intelligence rewrite-selection failed: {}", answer.error());
        return std::nullopt;
    }
    // Only zero-width characters are removed here; the answer does not pass through the cleaning
    // that a provider's answer gets.
    return text::remove_zero_width(*answer);
}

std::optional<std::string> rewrite_with_provider(const SelectionRewriteServices& services,
                                                 const settings::AppSettings& settings,
                                                 const PostProcessProvider& provider,
                                                 const std::string& prompt) {
    // The iterator is compared with the end from a second call, so the accessor has to return a
    // reference to the same map both times, not a copy.
    const auto model = settings::field::post_process_models(settings).find(provider.id);
    if (model == settings::field::post_process_models(settings).end() ||
        text::is_blank(model->second)) {
        return refuse(services.events,
                      fmt::format("Selection editing is unavailable because no model is configured "
                                  "for '{}'. Choose a rewrite model or turn off Edit selected text "
                                  "with the main shortcut.",
                                  provider.label));
    }
    // A key that cannot be loaded is no reason to stop: the request goes out with an empty key,
    // just as it does when none is stored, and the provider's answer decides.
    std::string api_key;
    if (auto key = core::get_post_process_api_key(services.secrets, provider.id); !key) {
        log::warn(kLogTarget, "Failed to load secure rewrite API key for provider '{}': {}",
                  provider.id, key.error());
    } else {
        api_key = key->value_or("");
    }
    const llm::LlmChatResult answer =
        services.llm.llm_chat(provider, api_key, model->second, prompt);
    if (!answer) {
        const std::string message = fmt::format("Selection editing failed: {}", answer.error());
        log::error(kLogTarget, "{}", message);
        emit_rewrite_error(services.events, message);
        return std::nullopt;
    }
    // The answer is an optional inside an expected: at this point the call itself succeeded but
    // carried no text.
    if (!*answer) {
        return refuse(services.events, "Selection editing returned no text. Nothing was replaced.");
    }
    // Cleaning can leave nothing of a non-empty answer. That counts as a refusal too, since
    // otherwise the selection would be replaced by nothing.
    std::optional<std::string> cleaned = clean_llm_output(**answer);
    if (!cleaned) {
        return refuse(services.events,
                      "Selection editing returned no usable text. Nothing was replaced.");
    }
    return cleaned;
}

std::optional<std::string> rewrite(const SelectionRewriteServices& services,
                                   const settings::AppSettings& settings,
                                   const SelectionRewriteRun& run) {
    const auto& providers = settings::field::post_process_providers(settings);
    const auto provider = std::ranges::find(
        providers, settings::field::post_process_provider_id(settings), &PostProcessProvider::id);
    // The end check has to stay first, because the privacy check dereferences the iterator.
    if (provider == providers.end() ||
        !allowed_by_privacy(services, settings, *provider, run.capture_kind)) {
        return std::nullopt;
    }
    // The instructions are trimmed while the selection goes in unchanged, with its own white
    // space. Spoken " make it shorter " over "Hello there" ends the prompt with "Spoken
    // instructions:", "make it shorter", a blank line, "Selected text:" and "Hello there".
    const std::string prompt = fmt::format(
        "Rewrite the selected text based on the spoken instructions. Return only the rewritten "
        "text.\n\nSpoken instructions:\n{}\n\nSelected text:\n{}",
        text::trim(run.current_text), run.selection);
    // This provider id goes to the platform's model and needs neither a configured model name nor
    // an API key, so it branches off before both are looked up.
    if (provider->id == "apple_intelligence") {
        return rewrite_on_device(services, prompt);
    }
    return rewrite_with_provider(services, settings, *provider, prompt);
}

}  // namespace

std::optional<std::string> rewrite_selection_in_pipeline(const SelectionRewriteServices& services,
                                                         const settings::AppSettings& settings,
                                                         SelectionRewriteRun& run) {
    // Checked before the settings are consulted, so a blank selection never costs a model call.
    if (text::is_blank(run.selection)) {
        log::warn(kLogTarget,
                  "Rewrite-selection triggered without selected text; keeping selection untouched");
        emit_rewrite_error(services.events,
                           "No text selection was captured when dictation started.");
        run.paste_text.reset();
        return std::nullopt;
    }
    std::optional<std::string> rewritten = rewrite(services, settings, run);
    if (!rewritten) {
        log::warn(kLogTarget,
                  "Rewrite-selection failed or blocked by policy; leaving selection untouched");
        run.paste_text.reset();
        return std::nullopt;
    }
    // Until here the current text held the spoken instructions, so it may be overwritten only
    // after the prompt was built from it.
    run.current_text = *rewritten;
    run.post_processed_text = *rewritten;
    return rewritten;
}

}  // namespace wim_dax::actions
