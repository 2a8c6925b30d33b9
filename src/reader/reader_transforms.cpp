/*
 * Turns document text and a task name into one request to the language model chosen in the
 * settings, and returns its answer or a message for the user. The text and the task are checked
 * first, then provider and privacy mode, and only then is a model called. The on-device model
 * takes a path of its own; the other providers also need a chosen model and go through the chat
 * client.
 */
#include "reader/reader_transforms.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/secrets/secrets.h"
#include "platform/tasks/blocking_call.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/reader_text.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"

namespace wim_dax::reader {
namespace {

// The views point at string literals, which last as long as the program, so a Transform can be
// kept or copied freely.
struct Transform {
    std::string_view task;
    std::string_view system_prompt;
    std::string_view instruction;
};

// The task strings are what callers pass, compared exactly and with case, so renaming one makes
// requests under the old name fail as unknown.
constexpr std::array<Transform, 4> kTransforms{{
    {"summarize",
     "You are a precise summarizer. Produce a faithful, well-organized summary and return only "
     "the summary.",
     "Summarize the following document into a clear overview of the key points, using short "
     "paragraphs or bullet points."},
    {"cleanup",
     "You tidy up extracted document text so it reads naturally aloud. Return only the cleaned "
     "text.",
     "Clean up the following extracted text: repair broken line breaks, hyphenation, and "
     "spacing, and drop stray page numbers or artifacts. Preserve all wording and meaning."},
    {"notes", "You convert documents into structured study notes. Return only the notes.",
     "Turn the following document into structured notes with clear headings and concise bullet "
     "points."},
    {"action_items",
     "You extract concrete action items from documents. Return only a bulleted list.",
     "Extract the concrete action items, tasks, or follow-ups from the following document as a "
     "bulleted list. If there are none, say there are no action items."},
}};

// Compared with the provider's id. In local privacy mode these two are accepted by id alone,
// without a look at their base URL.
constexpr std::string_view kAppleIntelligence = "apple_intelligence";
constexpr std::string_view kLocalServer = "wim_dax_local";

// The first `count` characters of valid UTF-8 text and the marker, or the text unchanged.
std::string limited_text(std::string_view text) {
    std::size_t at = 0;
    std::size_t seen = 0;
    // Moves by whole decoded characters, so the cut never lands inside one. A text of exactly
    // 24,000 characters reaches its end and is returned unchanged; with 24,001 the last is dropped
    // and the marker added, which comes on top of the limit.
    while (at < text.size() && seen < kTransformTextLimit) {
        at += text::decode_utf8_at(text, at).length;
        ++seen;
    }
    if (at >= text.size()) {
        return std::string(text);
    }
    return std::string(text.substr(0, at)) + std::string(kTransformTruncationMarker);
}

}  // namespace

std::expected<std::string, std::string> reader_transform_text(
    const ReaderTransformServices& services, std::string_view text, std::string_view task) {
    const auto trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::unexpected(std::string("There is no document text to transform."));
    }
    const auto transform = std::ranges::find(kTransforms, task, &Transform::task);
    if (transform == kTransforms.end()) {
        return std::unexpected(fmt::format("Unknown Reader transform task: {}", task));
    }
    // The limit applies to the document alone, so the instruction is always sent whole.
    const std::string user_message =
        fmt::format("{}\n\nDocument:\n{}", transform->instruction, limited_text(trimmed));

    // Provider, privacy mode and model are all read from this one copy, so they fit together even
    // when the settings change while a request is running.
    const auto current = settings::read_copy(*services.settings);
    const auto& providers = settings::field::post_process_providers(*current);
    const auto provider =
        std::ranges::find(providers, settings::field::post_process_provider_id(*current),
                          &settings::PostProcessProvider::id);
    if (provider == providers.end()) {
        return std::unexpected(std::string(
            "No AI provider is configured. Choose a provider and model under Settings → Models & "
            "AI."));
    }
    // Has to stand before both model calls, since either sends the document's text. A provider
    // under another id still passes when its base URL is a loopback address.
    if (settings::field::local_privacy_mode(*current) && provider->id != kLocalServer &&
        provider->id != kAppleIntelligence && !settings::is_loopback_base_url(provider->base_url)) {
        return std::unexpected(std::string(
            "Local privacy mode is on. Choose a local AI provider to transform documents."));
    }
    // Branches off before the model and key lookups, because this provider uses neither. It also
    // takes the system prompt and the user message as separate arguments.
    if (provider->id == kAppleIntelligence) {
        // The lambda captures locals by reference, which works because the answer is in hand
        // before this function goes on.
        auto answer = tasks::run_blocking(services.runtime, [&] {
            return services.platform_llm->run_apple_llm(std::string(transform->system_prompt),
                                                        user_message, 0);
        });
        if (!answer) {
            return std::unexpected("Reader transform task failed: " + answer.error());
        }
        return std::move(*answer);
    }
    const auto& models = settings::field::post_process_models(*current);
    const auto model_entry = models.find(provider->id);
    // A provider without an entry gives an empty name, so one check covers a model never chosen
    // and one saved as blank.
    const std::string model = model_entry != models.end() ? model_entry->second : std::string();
    if (text::trim(model).empty()) {
        return std::unexpected(
            fmt::format("No model is selected for {}. Pick a model under Settings → Models & AI.",
                        provider->label));
    }
    // Stays empty when there is no secret store, when the read fails or when no key is stored.
    // None of these stops the request, so a server that asks for no key still works.
    std::string api_key;
    if (services.secrets) {
        if (auto stored = core::get_post_process_api_key(*services.secrets, provider->id);
            stored && *stored) {
            api_key = std::move(**stored);
        }
    }
    // The chat client takes a single prompt, so the system prompt is put in front of the user
    // message.
    const std::string prompt = fmt::format("{}\n\n{}", transform->system_prompt, user_message);
    auto reply = services.llm->llm_chat(*provider, api_key, model, prompt);
    if (!reply) {
        return std::unexpected("AI request failed: " + reply.error());
    }
    // Two layers: the outer one failed above with an error text, while here the call succeeded but
    // brought no content.
    if (!*reply) {
        return std::unexpected(std::string("The AI provider returned an empty response."));
    }
    return std::move(**reply);
}

}  // namespace wim_dax::reader
