/*
 * Refines a dictated transcript with a language model, either the one on the device or a
 * configured chat provider. refine_transcript first decides whether to refine at all and how
 * strongly, then gathers what both paths need in one Refinement. The provider path may send a
 * structured request and then a plain-text one, and an accepted answer goes through
 * sanitize_llm_output before it is returned. A result without output means that there is no
 * refined text to use, and a failure text is added where a reason was recorded.
 * local_refinement_openings builds prompts ahead of a dictation with the same strength rules and
 * prompt helper, so a change to either affects both.
 */
#include "actions/post_process.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <vector>

#include "actions/prompt.h"
#include "actions/route.h"
#include "actions/sanitize.h"
#include "actions/text_compare.h"
#include "core/secrets/secrets.h"
#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/fallback_to_raw_on_failure.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/tone_definitions.h"
#include "settings/field/write_rules.h"
#include "settings/settings_normalization.h"
#include "text_rules/personal_dictionary.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::actions {
namespace {

using settings::AppSettings;
using settings::PostProcessCleanupLevel;
using settings::PostProcessProvider;

constexpr std::string_view kLogTarget = "wim_dax::actions::post_process";

// Tells whether the transcript seems to break off, so that the model should change as little as
// possible. The tests run in order and the first match decides: a list word or a final period
// gives false before the length is looked at.
bool has_low_boundary_confidence(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty() || has_self_correction_cue(t)) {
        return false;
    }
    const std::string lower = text::to_lower_ascii(t);
    if (contains_any(lower, {"first", "second", "third", "next", "then", "step", "steps", "bullet",
                             "numbered", "list"}) ||
        looks_like_inline_list(t)) {
        return false;
    }
    // The text was trimmed above, so these tests see its real last character. End punctuation or a
    // line break counts as a finished thought, however short the text is.
    if (lower.ends_with('.') || lower.ends_with('!') || lower.ends_with('?') ||
        contains(lower, "\n")) {
        return false;
    }
    // A dangling connective gives true at any length: "please send the signed contract over to"
    // ends with " to". The leading space keeps words such as "hello to-do" or "band" from matching
    // by their last letters alone.
    for (const std::string_view ending : {" and", " or", " to", " for", " with", " because"}) {
        if (lower.ends_with(ending)) {
            return true;
        }
    }
    // Without punctuation or a dangling word the length decides: 8 words are still unsure, 9 are
    // not.
    return text::word_count(t) < 9;
}

// Gives the rewrite strength from 0 to 2. An unsure boundary is not considered here;
// refine_transcript lowers the result to 0 for that afterwards.
int rewrite_strength(PostProcessRoute route, const RouteAnalysis& analysis,
                     PostProcessCleanupLevel level) {
    const int by_level = level == PostProcessCleanupLevel::High     ? 2
                         : level == PostProcessCleanupLevel::Medium ? 1
                                                                    : 0;
    switch (route) {
        case PostProcessRoute::Pass1:
            // The first pass never goes above 1, even at the High level.
            return level == PostProcessCleanupLevel::Light ? 0 : 1;
        case PostProcessRoute::Pass2:
            // A list cue needs a correction cue or at least 10 words to force 2, and then does so
            // at any level. A list cue with 9 words and no correction falls back to the level,
            // which gives 1 at Medium.
            return analysis.has_list_cue && (analysis.has_correction_cue || analysis.word_count > 9)
                       ? 2
                       : by_level;
        case PostProcessRoute::Command:
            return 2;
        case PostProcessRoute::Skip:
            break;
    }
    return 0;
}

// The pointer refers into the settings, so it is valid only while they live unchanged. It is null
// when no provider has the selected id.
const PostProcessProvider* selected_provider(const AppSettings& settings) {
    const auto& providers = settings::field::post_process_providers(settings);
    const auto found = std::ranges::find(
        providers, settings::field::post_process_provider_id(settings), &PostProcessProvider::id);
    return found == providers.end() ? nullptr : &*found;
}

// Finds the tone that the write rules assign to the front application. A disabled setting, no
// application, no matching rule, a rule without a tone or an id that names no definition all give
// no tone, and the refinement goes on without one.
std::optional<ToneContext> tone_context_for(
    const AppSettings& settings, const std::optional<text_rules::ActiveAppContext>& app) {
    if (!settings::field::app_aware_tone_enabled(settings) || !app) {
        return std::nullopt;
    }
    const auto resolved = text_rules::resolve_write_rule(
        settings::field::write_rules(settings),
        text_rules::AppContext{app->bundle_id, app->localized_name}, std::nullopt);
    if (!resolved || !resolved->overrides.tone_id) {
        return std::nullopt;
    }
    const auto& tones = settings::field::tone_definitions(settings);
    const auto tone =
        std::ranges::find(tones, *resolved->overrides.tone_id, &settings::ToneDefinition::id);
    if (tone == tones.end()) {
        return std::nullopt;
    }
    return ToneContext{app->bundle_id, app->localized_name, tone->id, tone->instruction};
}

std::optional<std::string> tone_id_of(const std::optional<ToneContext>& tone) {
    return tone ? std::optional(tone->tone_id) : std::nullopt;
}

// What every attempt of one refinement shares.
struct Refinement {
    // The three references and the transcript view belong to the caller, so a Refinement must not
    // outlive the call that built it. The corrected text and the context data are its own.
    const PostProcessServices& services;
    const PostProcessInput& input;
    const AppSettings& settings;
    std::string_view transcript;
    text_rules::DictionaryPass corrected;
    ContextImpactMetadata context_impact;
    int strength = 0;
    bool low_boundary = false;

    PostProcessOutput output(std::string_view candidate, std::string system_prompt,
                             std::optional<ActiveAppContext> app,
                             std::optional<std::string> tone_id) const {
        // Both the transcript as spoken and the dictionary-corrected text go in, so the sanitizer
        // can compare the candidate with either. The members are copied, not moved, which leaves
        // the Refinement usable for another attempt.
        return {sanitize_llm_output(settings, {.raw_text = transcript,
                                               .normalized_text = corrected.text,
                                               .candidate = candidate,
                                               .dictionary_hits = corrected.hits,
                                               .context_impact = context_impact,
                                               .active_app_context = std::move(app),
                                               .applied_tone_id = std::move(tone_id)}),
                std::move(system_prompt)};
    }

    // The model's answer as the refinement's outcome. A guard that put the answer aside for the
    // plain text leaves the text as it was said; the history says why.
    Refined answered(std::string_view answer, std::string system_prompt,
                     std::optional<ActiveAppContext> app,
                     std::optional<std::string> tone_id) const {
        Refined refined{
            output(answer, std::move(system_prompt), std::move(app), std::move(tone_id))};
        const std::string& pasted = refined.output->result.final_text;
        // The pasted text equals the corrected one in two cases: the guard refused the answer, or
        // the model changed nothing. Comparing the normalized texts separates them, so an answer
        // that differs only in what normalization ignores is not reported as a failure. The output
        // is kept in both cases.
        if (pasted == corrected.text &&
            normalize_for_compare(answer) != normalize_for_compare(corrected.text)) {
            log::info(kLogTarget, "The drift gate set the refinement aside");
            refined.failure = std::string(kRefinementSetAside);
        }
        return refined;
    }

    // The model gets the dictionary-corrected text, not the raw transcript. The flag records
    // whether the message is meant for a provider that is not local.
    UserMessageInput user_input(bool non_local) const {
        return {.transcript = corrected.text,
                .rewrite_strength = strength,
                .low_boundary_confidence = low_boundary,
                .screen_context = input.screen_context,
                .non_local_provider = non_local};
    }
};

// Delivers the dictionary-corrected text as if it were the answer, or nothing when the setting
// forbids a fallback. It passes through the same sanitizing step as a real answer.
std::optional<PostProcessOutput> platform_fallback(const Refinement& run) {
    if (!settings::field::fallback_to_raw_on_failure(run.settings)) {
        return std::nullopt;
    }
    // This prompt is not sent to a model; it only accompanies the output. It is built without tone
    // or screen context and with the configured maximum strength instead of the strength of this
    // run.
    std::string system_prompt = build_post_process_system_prompt(
        settings::field::post_process_cleanup_level(run.settings), std::nullopt, false,
        static_cast<int>(settings::field::max_rewrite_strength(run.settings)));
    return run.output(run.corrected.text, std::move(system_prompt), run.input.app_context,
                      std::nullopt);
}

// Asks the platform model once. An unavailable model, an error and a blank answer all lead to
// platform_fallback, so the caller sees either an output or nothing, without a failure text.
// Unlike the provider path, it needs no selected prompt.
std::optional<PostProcessOutput> refine_on_device(const Refinement& run) {
    const std::optional<ToneContext> tone = tone_context_for(run.settings, run.input.app_context);
    std::string system_prompt =
        build_post_process_system_prompt(settings::field::post_process_cleanup_level(run.settings),
                                         tone, run.input.screen_context != nullptr, run.strength);
    const std::string user_message =
        build_post_process_user_message(run.settings, run.user_input(false));
    llm::PlatformLanguageModel& model = run.services.platform_llm;
    if (model.is_apple_intelligence_available() != 1) {
        log::debug(kLogTarget,
                   "Apple Intelligence selected but not currently available on this device");
        return platform_fallback(run);
    }
    const PostProcessEventTargets* app = run.services.app;
    if (app != nullptr) {
        emit_post_process_status(*app, "thinking");
    }
    const auto answer = model.run_apple_llm(system_prompt, user_message, 0);
    // Zero-width characters go before the blank test, so an answer made only of them counts as
    // empty. An error becomes an empty string here and is told apart further down through
    // `answer`.
    const std::string output = answer ? text::remove_zero_width(*answer) : std::string();
    if (app != nullptr) {
        if (answer && !text::is_blank(output)) {
            emit_post_process_chunk(*app, output);
        }
        // Sent before the errors are handled, so that "thinking" is followed by "complete" after a
        // failed or empty answer too.
        emit_post_process_status(*app, "complete");
    }
    if (!answer) {
        log::error(kLogTarget, "Apple Intelligence post-processing failed: {}", answer.error());
        return platform_fallback(run);
    }
    if (text::is_blank(output)) {
        log::debug(kLogTarget, "Apple Intelligence returned an empty response");
        return platform_fallback(run);
    }
    log::debug(kLogTarget, "Apple Intelligence post-processing succeeded. Output length: {} chars",
               output.size());
    return run.output(output, std::move(system_prompt), run.input.app_context, tone_id_of(tone));
}

// Returns a copy of the selected prompt. No selection, an id that is no longer in the list and a
// blank prompt all count as no prompt, which makes the provider path skip the refinement.
std::optional<std::string> selected_prompt_text(const AppSettings& settings) {
    if (!settings::field::post_process_selected_prompt_id(settings)) {
        log::debug(kLogTarget, "Post-processing skipped because no prompt is selected");
        return std::nullopt;
    }
    const auto& prompts = settings::field::post_process_prompts(settings);
    const auto found =
        std::ranges::find(prompts, *settings::field::post_process_selected_prompt_id(settings),
                          &settings::LLMPrompt::id);
    if (found == prompts.end()) {
        log::debug(kLogTarget, "Post-processing skipped because prompt '{}' was not found",
                   *settings::field::post_process_selected_prompt_id(settings));
        return std::nullopt;
    }
    if (text::is_blank(found->prompt)) {
        log::debug(kLogTarget, "Post-processing skipped because the selected prompt is empty");
        return std::nullopt;
    }
    return found->prompt;
}

// A failed lookup and a key that was never stored both give an empty string, and the request is
// still sent. Only the failed lookup is logged as a warning.
std::string api_key_for(secrets::SecretStore& store, const std::string& provider_id) {
    auto key = core::get_post_process_api_key(store, provider_id);
    if (!key) {
        log::warn(kLogTarget, "Failed to load secure post-process API key for provider '{}': {}",
                  provider_id, key.error());
        return {};
    }
    return key->value_or("");
}

// The instructions a chat model gets: the built-in ones, then the selected prompt's own.
std::string provider_system_prompt(const AppSettings& settings, std::string_view model,
                                   std::string_view prompt, const std::optional<ToneContext>& tone,
                                   bool screen_context_present, int strength) {
    std::string system_prompt =
        build_model_system_prompt(model, settings::field::post_process_cleanup_level(settings),
                                  tone, screen_context_present, strength);
    const std::string custom = normalize_custom_instructions(prompt);
    // A custom prompt that merely repeats the built-in instructions is left out, since the model
    // would otherwise read them twice. Other custom text goes at the end, so the built-in part
    // stays the common beginning.
    if (!custom.empty() && is_builtin_prompt_copy(custom)) {
        log::debug(kLogTarget, "Skipping duplicate built-in post-process prompt instructions");
    } else if (!custom.empty()) {
        system_prompt += "\n\nAdditional custom instructions:\n" + custom;
    }
    return system_prompt;
}

// The answer has three outcomes that callers must test in this order: an error, a success without
// content, and a success with text. Reading the text takes two dereferences, one for each layer.
struct Sent {
    llm::LlmChatResult answer;
    std::string timing;  // "in 12ms"
};

// One request, with its progress stream when there is an application handle.
Sent dispatch(const Refinement& run, llm::LlmChatRequest request, std::size_t estimate) {
    // This reference reaches into `request`, which is moved away below, so it may be used only
    // before the dispatch.
    const std::string& provider = request.provider.id;
    const std::string model = request.model;
    log::debug(
        kLogTarget,
        "Dispatching {} post-process request (provider='{}', model='{}', prompt_tokens_est={})",
        request.response_format ? "structured" : "plain-text", provider, model, estimate);
    std::optional<PostProcessStream> stream;
    if (run.services.app != nullptr) {
        stream = start_post_process_stream(*run.services.app);
        // The stream may fail to start even with an application handle. The request then goes out
        // without a chunk receiver and still returns its whole answer.
        request.chunks = stream ? stream->sender() : nullptr;
    }
    const auto started = std::chrono::steady_clock::now();
    llm::LlmChatResult answer = run.services.llm.llm_chat_dispatch(std::move(request));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (stream) {
        // The stream is finished as soon as the call returns, whether it brought an answer or an
        // error.
        stream->finish();
    }
    return {std::move(answer), fmt::format("in {}ms", elapsed.count())};
}

// Runs up to two requests against a chat provider. A missing model or prompt ends it with neither
// output nor failure text, before the key is read or anything is sent.
Refined refine_with_provider(const Refinement& run, const PostProcessProvider& provider,
                             bool local) {
    const auto model_entry = settings::field::post_process_models(run.settings).find(provider.id);
    const std::string model =
        model_entry == settings::field::post_process_models(run.settings).end()
            ? ""
            : model_entry->second;
    // A provider without an entry in the model map was given an empty name above, so it is skipped
    // just like one whose name is blank.
    if (text::is_blank(model)) {
        log::debug(kLogTarget,
                   "Post-processing skipped because provider '{}' has no model configured",
                   provider.id);
        return {};
    }
    const std::optional<std::string> prompt = selected_prompt_text(run.settings);
    if (!prompt) {
        return {};
    }
    log::debug(kLogTarget, "Starting LLM post-processing with provider '{}' (model: {})",
               provider.id, model);
    const std::string api_key = api_key_for(run.services.secrets, provider.id);
    if (!run.corrected.hits.empty()) {
        log::debug(kLogTarget,
                   "Applied {} personal dictionary correction(s) before LLM post-processing",
                   run.corrected.hits.size());
    }
    const std::optional<ToneContext> tone = tone_context_for(run.settings, run.input.app_context);
    // The application is passed on only when a tone was found for it; without one the output
    // carries no application context. The on-device path passes it in either case.
    const std::optional<ActiveAppContext> app =
        tone ? std::optional(ActiveAppContext{tone->bundle_id, tone->localized_name})
             : std::nullopt;
    std::string system_prompt = provider_system_prompt(
        run.settings, model, *prompt, tone, run.input.screen_context != nullptr, run.strength);
    const std::string user_message =
        build_model_user_message(model, run.settings, run.user_input(!local));
    // The estimates only feed the log lines; they neither shorten nor refuse a request.
    const std::size_t base_estimate =
        estimate_prompt_tokens(system_prompt) + estimate_prompt_tokens(user_message);
    // Builds a fresh request for each attempt. It captures by reference and copies the prompts, so
    // they must stay intact until the last attempt; they are moved from only in statements that
    // return.
    const auto request = [&](std::optional<nlohmann::ordered_json> format) {
        return llm::LlmChatRequest{.api_key = api_key,
                                   .user_message = user_message,
                                   .system_prompt = system_prompt,
                                   .response_format = std::move(format),
                                   .provider = provider,
                                   .model = model,
                                   .has_app_handle = run.services.app != nullptr};
    };

    // The structured attempt ends the refinement when its answer is readable or has no content. An
    // error or an unreadable answer goes on to the plain-text request below, so an error here
    // reaches the log but not the result.
    if (provider.supports_structured_output) {
        log::debug(kLogTarget, "Using structured outputs for provider '{}'", provider.id);
        // The schema travels with the request, so its serialized text is added to the estimate.
        const std::size_t estimate =
            base_estimate + estimate_prompt_tokens(transcription_schema().dump());
        const Sent sent = dispatch(run, request(transcription_schema()), estimate);
        if (!sent.answer) {
            log::debug(kLogTarget,
                       "Structured post-process request failed {} (provider='{}', model='{}', "
                       "prompt_tokens_est={})",
                       sent.timing, provider.id, model, estimate);
            log::warn(
                kLogTarget,
                "Structured output failed for provider '{}': {}. Falling back to legacy mode.",
                provider.id, sent.answer.error());
        } else if (!*sent.answer) {
            log::debug(
                kLogTarget,
                "Structured post-process request finished {} without content (provider='{}', "
                "model='{}', prompt_tokens_est={})",
                sent.timing, provider.id, model, estimate);
            log::error(kLogTarget, "LLM API response has no content");
            return {};
        } else {
            log::debug(kLogTarget,
                       "Structured post-process request finished {} (provider='{}', model='{}', "
                       "prompt_tokens_est={})",
                       sent.timing, provider.id, model, estimate);
            if (const auto transcription = read_structured_transcription(**sent.answer)) {
                log::debug(kLogTarget,
                           "Structured output post-processing succeeded for provider '{}'. Output "
                           "length: {} chars",
                           provider.id, transcription->size());
                return run.answered(*transcription, std::move(system_prompt), app,
                                    tone_id_of(tone));
            }
            log::warn(kLogTarget,
                      "Structured output for provider '{}' was malformed or missing the "
                      "transcription field; retrying in plain-text mode",
                      provider.id);
        }
    }

    // Reached directly when the provider has no structured output, or as the second attempt after
    // a structured one that failed or could not be read. There is no third attempt.
    const Sent sent = dispatch(run, request(std::nullopt), base_estimate);
    if (!sent.answer) {
        log::debug(kLogTarget,
                   "Plain-text post-process request failed {} (provider='{}', model='{}', "
                   "prompt_tokens_est={})",
                   sent.timing, provider.id, model, base_estimate);
        log::error(kLogTarget,
                   "LLM post-processing failed for provider '{}': {}. Falling back to original "
                   "transcription.",
                   provider.id, sent.answer.error());
        // The provider's own error text becomes the failure reason. An answer without content,
        // handled next, returns no reason.
        return {.failure = sent.answer.error()};
    }
    if (!*sent.answer) {
        log::debug(kLogTarget,
                   "Plain-text post-process request finished {} without content (provider='{}', "
                   "model='{}', prompt_tokens_est={})",
                   sent.timing, provider.id, model, base_estimate);
        log::error(kLogTarget, "LLM API response has no content");
        return {};
    }
    log::debug(kLogTarget,
               "Plain-text post-process request finished {} (provider='{}', model='{}', "
               "prompt_tokens_est={})",
               sent.timing, provider.id, model, base_estimate);
    // An answer that does not look like a transcript yields nothing here and is reported with the
    // same reason as one refused by the guard, but without an output.
    const std::optional<std::string> cleaned = clean_llm_output(**sent.answer);
    if (!cleaned) {
        log::warn(kLogTarget,
                  "LLM post-processing for provider '{}' returned non-transcript output; falling "
                  "back to non-LLM result",
                  provider.id);
        return {.failure = std::string(kRefinementSetAside)};
    }
    log::debug(kLogTarget,
               "LLM post-processing succeeded for provider '{}'. Output length: {} chars",
               provider.id, cleaned->size());
    return run.answered(*cleaned, std::move(system_prompt), app, tone_id_of(tone));
}

}  // namespace

// Built once on first use and shared from then on; callers copy it into their requests. The
// property name must match the key that read_structured_transcription looks up.
const nlohmann::ordered_json& transcription_schema() {
    static const nlohmann::ordered_json kSchema{
        {"type", "object"},
        {"properties",
         {{"transcription",
           {{"type", "string"}, {"description", "The cleaned and processed transcription text"}}}}},
        {"required", {"transcription"}},
        {"additionalProperties", false}};
    return kSchema;
}

// Takes the text out of a structured answer, with or without a Markdown code fence around it.
// Every unreadable form gives no value instead of throwing, which sends refine_with_provider to
// its plain-text attempt.
std::optional<std::string> read_structured_transcription(std::string_view content) {
    std::string_view text = text::trim(content);
    if (text.size() > 2 && text.starts_with("```")) {
        const std::size_t last = text.rfind("```");
        // The last fence must be a second one with something before it. A lone "```" is found at 0
        // and "``````" at 3, and both are refused; for the former, `last - 3` would wrap around.
        if (last < 4) {
            return std::nullopt;
        }
        // For "```{}```" the last fence is at 5, so 2 characters from position 3 remain: "{}".
        // Whatever follows the closing fence is dropped, and a language tag is removed next.
        text = text.substr(3, last - 3);
        if (text.starts_with("json")) {
            text.remove_prefix(4);
        }
        if (text.starts_with("JSON")) {
            text.remove_prefix(4);
        }
        text = text::trim(text);
    }
    // With exceptions turned off, invalid JSON gives a discarded value, which fails the object
    // test. The key must be checked before it is read, because indexing a constant object with a
    // missing key is undefined.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("transcription") ||
        !parsed["transcription"].is_string()) {
        return std::nullopt;
    }
    // Zero-width characters are removed first, so that spaces hidden behind them at the ends are
    // trimmed too. The string is copied within this statement because the trimmed view points into
    // a temporary.
    std::string transcription(
        text::trim(text::remove_zero_width(parsed["transcription"].get<std::string>())));
    if (transcription.empty()) {
        return std::nullopt;
    }
    return transcription;
}

// Lists the prompt beginnings that a dictation could send to the local model under these settings.
// It is empty when refinement is off, no local model is named or no prompt is selected. It does
// not check whether the local provider is the selected one.
std::vector<llm::PromptOpening> local_refinement_openings(const AppSettings& settings) {
    const PostProcessCleanupLevel level = settings::field::post_process_cleanup_level(settings);
    const auto model = settings::field::post_process_models(settings).find("wim_dax_local");
    if (level == PostProcessCleanupLevel::Raw ||
        model == settings::field::post_process_models(settings).end() ||
        text::is_blank(model->second)) {
        return {};
    }
    const std::optional<std::string> prompt = selected_prompt_text(settings);
    if (!prompt) {
        return {};
    }
    // An unsure boundary sets the strength to 0; otherwise the route and its cues choose it.
    // The plain first pass, the commonest, comes last and so stays in the server's slot.
    const RouteAnalysis plain;
    // Ten words is the smallest count above the limit of 9 in rewrite_strength. With the list cue
    // it makes the second pass yield 2 at any level.
    const RouteAnalysis listed{.word_count = 10, .has_correction_cue = true, .has_list_cue = true};
    // At Medium the strengths are 0, 2, 2, 1, 1, which leaves three variants: 0 unsure, 2 and 1.
    // At Light they are 0, 2, 2, 0, 0; the unsure 0 and the plain 0 both stay, since the flag is
    // part of the pair.
    const std::pair<int, bool> variants[] = {
        {0, true},
        {rewrite_strength(PostProcessRoute::Command, plain, level), false},
        {rewrite_strength(PostProcessRoute::Pass2, listed, level), false},
        {rewrite_strength(PostProcessRoute::Pass2, plain, level), false},
        {rewrite_strength(PostProcessRoute::Pass1, plain, level), false}};
    std::vector<std::pair<int, bool>> distinct;  // each in the place of its last mention
    for (auto variant = std::begin(variants); variant != std::end(variants); ++variant) {
        // A variant is dropped when an equal one follows. Keeping the first mention instead could
        // move the plain first pass away from the end.
        if (std::find(variant + 1, std::end(variants), *variant) == std::end(variants)) {
            distinct.push_back(*variant);
        }
    }
    // A dictation may find no screen text to send even where the settings ask for it.
    std::vector<bool> screens = {false};
    // Screen context doubles the list, so three variants give six openings. Its half comes second,
    // which makes the plain first pass with screen context the last opening.
    if (settings::field::screen_context_enabled(settings)) {
        screens.push_back(true);
    }
    std::vector<llm::PromptOpening> openings;
    for (const bool screen : screens) {
        for (const auto& [strength, low_boundary] : distinct) {
            // The user message up to its transcript; no application is in front yet.
            openings.push_back({provider_system_prompt(settings, model->second, *prompt,
                                                       std::nullopt, screen, strength),
                                build_post_process_user_message(
                                    settings, {.rewrite_strength = strength,
                                               .low_boundary_confidence = low_boundary})});
        }
    }
    return openings;
}

// Passes the transcript through the gates of cleanup level, route, provider and privacy mode, then
// hands it to one of the two paths. Each gate returns an empty result without a failure text, and
// all of them come before a model is contacted.
Refined refine_transcript(const PostProcessServices& services, const PostProcessInput& input,
                          const AppSettings& settings, std::string_view transcript) {
    const PostProcessCleanupLevel level = settings::field::post_process_cleanup_level(settings);
    if (level == PostProcessCleanupLevel::Raw) {
        log::debug(kLogTarget, "Skipping post-process because cleanup level is raw");
        return {};
    }
    // Cues, route and boundary are judged on the transcript as spoken; the personal dictionary is
    // applied only later, when the Refinement is built.
    const RouteAnalysis analysis = analyze_route_cues(transcript);
    const PostProcessRoute route = choose_post_process_route(transcript);
    if (route == PostProcessRoute::Skip) {
        log::debug(kLogTarget, "Skipping post-process for short clean utterance ({} words)",
                   analysis.word_count);
        return {};
    }
    const bool low_boundary = has_low_boundary_confidence(transcript);
    int strength = rewrite_strength(route, analysis, level);
    // An unsure boundary overrides route and level: a command worth 2 drops to 0 when its text
    // breaks off.
    if (low_boundary) {
        strength = 0;
        log::debug(kLogTarget,
                   "Applying conservative post-process safeguard for low-boundary-confidence "
                   "utterance");
    }
    const PostProcessProvider* provider = selected_provider(settings);
    if (provider == nullptr) {
        log::debug(kLogTarget, "Post-processing enabled but no provider is selected");
        return {};
    }
    const bool local = settings::is_local_provider(*provider);
    // This test must stay ahead of both paths: in privacy mode it keeps the transcript and screen
    // context from reaching a provider that is not local.
    if (settings::field::local_privacy_mode(settings) && !local) {
        log::warn(kLogTarget,
                  "Local privacy mode blocked non-local provider '{}'; skipping post-processing",
                  provider->id);
        return {};
    }
    ContextImpactMetadata context_impact = input.context_impact.value_or(ContextImpactMetadata{});
    // Overwrites whatever the caller had set. It is true only when there is screen context and the
    // provider is not local.
    context_impact.context_sent_externally = input.screen_context != nullptr && !local;
    const Refinement run{.services = services,
                         .input = input,
                         .settings = settings,
                         .transcript = transcript,
                         .corrected = text_rules::apply_personal_dictionary(
                             transcript, settings::field::personal_dictionary(settings)),
                         .context_impact = std::move(context_impact),
                         .strength = strength,
                         .low_boundary = low_boundary};
    if (provider->id == "apple_intelligence") {
        // Wraps the output alone, so an on-device failure is visible only in the log and through
        // the fallback text.
        return {refine_on_device(run)};
    }
    return refine_with_provider(run, *provider, local);
}

// For callers that need only the text: the failure reason is dropped, and a caller that wants to
// show it must use refine_transcript.
std::optional<PostProcessOutput> post_process_transcript(const PostProcessServices& services,
                                                         const PostProcessInput& input,
                                                         const AppSettings& settings,
                                                         std::string_view transcript) {
    return refine_transcript(services, input, settings, transcript).output;
}

}  // namespace wim_dax::actions
