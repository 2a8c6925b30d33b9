/*
 * Carries out one typed conversation turn: it records the user's message, asks the configured
 * language model and stores the reply. The session is used in two short with_session steps, one
 * before the request that builds the chat body and one after it that appends the answer, so the
 * network call happens between them. Provider, key and model are resolved after the body is built,
 * and the model name is then filled in. In settings coach mode the answer's markers become
 * suggestions and are cut from the text; the other modes leave the answer's wording alone.
 * Failures come back as message strings.
 */
#include "convo/text_turn.h"

#include <fmt/core.h>

#include "convo/context_retrieval.h"
#include "convo/convo_controller.h"
#include "convo/settings_read.h"
#include "core/secrets/secrets.h"
#include "llm/llm_http_client.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/words.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_normalization.h"

namespace wim_dax::convo {
namespace {

// Must agree with the marker form that kCoachPrompt teaches the model; if the two differ, no
// suggestions are found and the raw markers stay in the answer.
constexpr std::string_view kMarkerStart = "[[SETTING:";
constexpr double kTemperature = 0.7;
constexpr int kMaxTokens = 2048;

// The one {} takes the catalogue text. The prompts pass through fmt::runtime, so a literal brace
// added here must be doubled, or formatting fails at run time instead of at compile time. Braces
// inside the inserted JSON are harmless, since arguments are not parsed as format text.
constexpr std::string_view kCoachPrompt =
    "You are Wim Dax's settings coach. Help the user find and configure settings. When "
    "mentioning a specific setting, wrap the setting section ID in [[SETTING:section_id]] "
    "markers. Stay grounded in the catalog below and do not invent settings.\n\n---\nSettings "
    "catalog:\n{}";
constexpr std::string_view kFilesPrompt =
    "You are helping the user discuss files and text they've provided. Answer questions based "
    "on the provided context.\n\n---\nContext:\n{}";
constexpr std::string_view kSelectionPrompt =
    "You are helping the user understand or discuss the following selected text. Be concise "
    "and helpful, and stay grounded in the selected text.\n\n---\nSelected text:\n{}";

// A half-open range, start up to end, in the searched text. The section is a view into that same
// text, so a marker must not outlive it.
struct Marker {
    std::size_t start = 0;
    std::size_t end = 0;  // past the closing brackets
    std::string_view section;
};

// Every [[SETTING:id]] with a non-empty id free of "]", left to right.
std::vector<Marker> find_markers(std::string_view text) {
    std::vector<Marker> markers;
    for (std::size_t from = 0;;) {
        const auto start = text.find(kMarkerStart, from);
        if (start == std::string_view::npos) {
            return markers;
        }
        const auto id_start = start + kMarkerStart.size();
        const auto close = text.find(']', id_start);
        // The id must not be empty, and the size check keeps the look at the second bracket inside
        // the text. For "[[SETTING:general]]" at offset 0, id_start is 10, close is 17 and the end
        // is 19.
        if (close != std::string_view::npos && close > id_start && close + 1 < text.size() &&
            text[close + 1] == ']') {
            markers.push_back({start, close + 2, text.substr(id_start, close - id_start)});
            from = close + 2;
        } else {
            // Steps on by a single character, so a malformed marker does not swallow a good one
            // after it. In "[[SETTING:]] [[SETTING:privacy]]" the first has an empty id, the
            // search resumes at 1 and finds the second at 13.
            from = start + 1;
        }
    }
}

// Context items take precedence: the session's description is used only when there are none.
std::string selection_context(const ConvoSessionState& session) {
    if (session.context_items.empty()) {
        return session.context_description;
    }
    std::vector<std::string> contents;
    for (const auto& item : session.context_items) {
        contents.push_back(item.content);
    }
    return text::join(contents, "\n\n");
}

// Uses the same fallback as selection_context, but the user's message also goes into the choice of
// pieces, so the context can differ from turn to turn.
std::string files_context(const ConvoSessionState& session, std::string_view user_message) {
    if (session.context_items.empty()) {
        return session.context_description;
    }
    return text::join(files_context_pieces(session.context_items, user_message), "\n\n---\n\n");
}

std::string catalog_text(const std::vector<SettingsCatalogEntry>& catalog) {
    return to_json(catalog).dump(2);
}

// Puts the instructions first and then the whole transcript in order. The newest user message is
// not a separate argument: the caller must have appended it to the transcript already.
nlohmann::ordered_json chat_body(const std::string& model, const std::string& prompt,
                                 const std::vector<ConvoTranscriptItem>& transcript) {
    auto messages = nlohmann::ordered_json::array();
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
    // this adds one message object to the array.
    messages.push_back({{"role", "system"}, {"content", prompt}});
    for (const auto& item : transcript) {
        messages.push_back({{"role", item.role}, {"content", item.text}});
    }
    return {{"model", model},
            {"messages", std::move(messages)},
            {"temperature", kTemperature},
            {"max_tokens", kMaxTokens}};
}

// Holds its own copies, because the settings copy it is taken from ends with resolve_provider.
struct ResolvedProvider {
    settings::PostProcessProvider provider;
    std::string key;
    std::string model;
};

// Checks run in a fixed order: provider, privacy mode, key, then model. The privacy check comes
// before the secret store is read, so a refused remote provider's key is not loaded.
std::expected<ResolvedProvider, std::string> resolve_provider(const ConvoServices& services) {
    const auto copy = read_settings(services.get_settings);
    const auto& providers = settings::field::post_process_providers(*copy);
    const auto found =
        std::ranges::find(providers, settings::field::post_process_provider_id(*copy),
                          &settings::PostProcessProvider::id);
    if (found == providers.end()) {
        return std::unexpected(
            "No post-process provider configured. Please set up an LLM provider in Settings > "
            "Models & AI.");
    }
    // Local privacy mode promises that no language-model work leaves this computer.
    if (settings::field::local_privacy_mode(*copy) && !settings::is_local_provider(*found)) {
        return std::unexpected(
            "Local privacy mode is enabled. Select a local post-processing provider.");
    }
    // Without a secret store the key stays empty and the turn goes on, which suits a provider that
    // needs no key. A store that fails to answer does end the turn.
    std::optional<std::string> key;
    if (services.secrets) {
        auto stored = core::get_post_process_api_key(*services.secrets, found->id);
        if (!stored) {
            return std::unexpected(fmt::format(
                "Failed to load secure API key for provider '{}': {}", found->id, stored.error()));
        }
        key = std::move(*stored);
    }
    const auto& models = settings::field::post_process_models(*copy);
    const auto model = models.find(found->id);
    // A missing entry and an empty model name count alike as not configured.
    if (model == models.end() || model->second.empty()) {
        return std::unexpected(
            "No model configured for the active provider. Please select a model in Settings > "
            "Models & AI.");
    }
    return ResolvedProvider{*found, key.value_or(""), model->second};
}

// The answer text of a chat-completions body.
std::expected<std::string, std::string> answer_content(std::string_view body) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(fmt::format("Failed to parse LLM response: {}", error.what()));
    }
    // A body that is valid JSON but not an object, such as "[]", takes the end iterator here and
    // so reports missing content. The checks below run left to right, so front() is not reached on
    // an empty array.
    const auto choices = parsed.is_object() ? parsed.find("choices") : parsed.end();
    if (choices == parsed.end() || !choices->is_array() || choices->empty() ||
        !choices->front().is_object()) {
        return std::unexpected("No content in LLM response");
    }
    const auto& choice = choices->front();
    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object()) {
        return std::unexpected("No content in LLM response");
    }
    const auto content = message->find("content");
    // A null content, for instance, is refused, while an empty string is accepted as an answer.
    // From {"choices":[{"message":{"content":"Hi"}}]} the result is "Hi"; further choices are
    // ignored.
    if (content == message->end() || !content->is_string()) {
        return std::unexpected("No content in LLM response");
    }
    return content->get<std::string>();
}

std::expected<std::string, std::string> request_answer(const ResolvedProvider& resolved,
                                                       const nlohmann::ordered_json& body,
                                                       const llm::LlmHttpLimits& limits) {
    // The key is checked before a client is built with it, so a key that cannot be a header value
    // gets its own message.
    if (!llm::usable_header_value(resolved.key)) {
        return std::unexpected(fmt::format("Invalid API key: {}", llm::kHeaderValueError));
    }
    auto client = llm::build_llm_http_client(resolved.provider, resolved.key, limits,
                                             llm::LlmIdentity::UserAgentOnly);
    if (!client) {
        return std::unexpected(fmt::format("Failed to build HTTP client: {}", client.error()));
    }
    // Slashes at the end of the base are dropped first, so a base ending in "/v1/" gives
    // "/v1/chat/completions" without a double slash.
    const auto url = fmt::format("{}/chat/completions",
                                 llm::without_trailing_slashes(resolved.provider.base_url));
    auto response = client->post_json(url, body.dump());
    if (!response) {
        return std::unexpected(fmt::format("LLM request failed: {}", response.error().message));
    }
    if (!llm::is_success(response->status())) {
        return std::unexpected(fmt::format(
            "LLM API returned status {}: {}", llm::status_with_reason(response->status()),
            llm::error_body_or(*response, "Failed to read error response")));
    }
    // Reading the body can still fail after a successful status, hence the second error path with
    // the same wording.
    auto text = response->read_all();
    if (!text) {
        return std::unexpected(fmt::format("LLM request failed: {}", text.error().message));
    }
    return answer_content(*text);
}

}  // namespace

std::string system_prompt(const ConvoSessionState& session,
                          const std::vector<SettingsCatalogEntry>& catalog,
                          std::string_view user_message) {
    // Selection leaves the switch and uses the return below, which also gives the function a
    // result after the switch.
    switch (session.mode) {
        case ConvoMode::SettingsCoach:
            return fmt::format(fmt::runtime(kCoachPrompt), catalog_text(catalog));
        case ConvoMode::FilesContext:
            return fmt::format(fmt::runtime(kFilesPrompt), files_context(session, user_message));
        case ConvoMode::Selection:
            break;
    }
    return fmt::format(fmt::runtime(kSelectionPrompt), selection_context(session));
}

std::vector<ConvoActionSuggestion> setting_suggestions(std::string_view answer) {
    std::vector<ConvoActionSuggestion> suggestions;
    for (const auto& marker : find_markers(answer)) {
        suggestions.push_back({.action_type = "open_setting",
                               .label = fmt::format("Open {}", marker.section),
                               .payload = std::string(marker.section)});
    }
    return suggestions;
}

// In "Open Privacy [[SETTING:privacy]]." the marker spans 13 to 32: the text before it is trimmed
// to "Open Privacy", kept moves to 32 and the final "." follows directly. White space after a
// marker is left as it is.
std::string without_setting_markers(std::string_view answer) {
    std::string cleaned;
    std::size_t kept = 0;
    for (const auto& marker : find_markers(answer)) {
        const auto before = text::trim_end(answer.substr(kept, marker.start - kept));
        cleaned += before;
        kept = marker.end;
    }
    cleaned += answer.substr(kept);
    return cleaned;
}

// The user's message stays in the transcript even if a later step fails, as nothing here takes it
// out again.
std::expected<ConvoTurnResponse, std::string> ConvoController::send_text_turn(
    const std::string& session_id, const std::string& text,
    const std::optional<std::string>& context) {
    ConvoTranscriptItem user_item{
        .id = random::uuid_v4(), .role = "user", .text = text, .timestamp_ms = now_unix_ms()};
    auto prepared = with_session(session_id, [&](ConvoSessionState& session) {
        // A missing or blank context keeps the description from earlier turns.
        if (context && !text::is_blank(*context)) {
            session.context_description = *context;
        }
        session.transcript.push_back(user_item);
        std::vector<SettingsCatalogEntry> catalog;
        if (session.mode == ConvoMode::SettingsCoach) {
            // A catalogue that cannot be built becomes an empty one, so the turn continues.
            catalog = build_settings_catalog().value_or(std::vector<SettingsCatalogEntry>());
        }
        // The model is left empty because no provider is resolved yet. Mode and body are returned
        // by value for use once the session step is over.
        return std::pair(session.mode,
                         chat_body("", system_prompt(session, catalog, text), session.transcript));
    });
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    auto& [mode, body] = *prepared;
    const auto resolved = resolve_provider(services_);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    body["model"] = resolved->model;
    const auto answer = request_answer(*resolved, body, services_.http);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    const bool coach = mode == ConvoMode::SettingsCoach;
    auto suggestions = coach ? setting_suggestions(*answer) : std::vector<ConvoActionSuggestion>();
    const std::string cleaned(text::trim(coach ? without_setting_markers(*answer) : *answer));
    ConvoTranscriptItem assistant_item{.id = random::uuid_v4(),
                                       .role = "assistant",
                                       .text = cleaned,
                                       .timestamp_ms = now_unix_ms()};
    (void)with_session(session_id, [&](ConvoSessionState& session) {
        // The result of this step is dropped, so the caller gets the answer even when it could not
        // be stored.
        session.transcript.push_back(assistant_item);
        // Replaces the previous turn's suggestions, with an empty list outside coach mode. This
        // must copy, because the response below moves from the same vector.
        session.suggested_actions = suggestions;
    });
    return ConvoTurnResponse{.user_text = text,
                             .assistant_text = cleaned,
                             .session_id = session_id,
                             .suggested_actions = std::move(suggestions)};
}

}  // namespace wim_dax::convo
