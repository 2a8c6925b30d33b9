/*
 * Runs the speaking tool: the arguments are decoded into SpeakToolArgs, the text is trimmed and
 * bounded, and only then is the speech manager looked up and given a request. Each of these steps
 * can end the call with a failure text, which the endpoint turns into a failed tool result. An
 * inline voice, built when the arguments name both a provider and a model, travels in the same
 * request as the voice and preset ids.
 */
#include "http_api/mcp/speak_tool.h"

#include <optional>
#include <string>

#include <fmt/core.h>

#include "history/json_fields.h"
#include "http_api/body_decoder.h"
#include "http_api/route_state.h"
#include "http_api/speech_synthesis.h"
#include "platform/json/json_value_source.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::http_api::mcp {
namespace {

struct SpeakToolArgs {
    std::string text;
    // These stay empty when not sent and are passed on that way, with no default filled in here.
    std::optional<std::string> locale;
    std::optional<std::string> voice_id;
    std::optional<std::string> preset_id;
    std::optional<std::string> provider_id;
    std::optional<std::string> model_id;
    std::optional<std::string> profile_id;
};

std::expected<SpeakToolArgs, std::string> decode_args(const nlohmann::json& arguments) {
    SpeakToolArgs args;
    using history::into;
    using history::read_json_optional_string;
    // Only the text is required. The readers write straight into args, so it must stay in place
    // until the read is over.
    const history::JsonField fields[] = {
        {"text", true, into(args.text, history::read_json_string)},
        {"locale", false, into(args.locale, read_json_optional_string)},
        {"voice_id", false, into(args.voice_id, read_json_optional_string)},
        {"preset_id", false, into(args.preset_id, read_json_optional_string)},
        {"provider_id", false, into(args.provider_id, read_json_optional_string)},
        {"model_id", false, into(args.model_id, read_json_optional_string)},
        {"profile_id", false, into(args.profile_id, read_json_optional_string)},
    };
    json::JsonValueSource source(arguments);
    if (auto read = read_record(source, fields, "struct SpeakToolArgs"); !read) {
        return std::unexpected("Invalid wim_dax.speak arguments: " + read.error());
    }
    return args;
}

// A blank id counts as not named: two spaces trim to nothing. The trim serves this test alone; the
// id itself goes on as sent.
bool names_something(const std::optional<std::string>& id) {
    return id && !text::trim(*id).empty();
}

// A voice of its own only when both the provider and the model are named; the profile goes
// with it and is otherwise dropped.
std::optional<settings::TtsVoicePreset> inline_preset(const SpeakToolArgs& args) {
    if (!names_something(args.provider_id) || !names_something(args.model_id)) {
        return std::nullopt;
    }
    // The voice id doubles as the label snapshot, as the arguments carry no label of their own.
    return settings::TtsVoicePreset{.id = "mcp-inline-voice",
                                    .label = "MCP inline voice",
                                    .provider_id = *args.provider_id,
                                    .model_id = *args.model_id,
                                    .voice_id = args.voice_id,
                                    .voice_profile_id = args.profile_id,
                                    .voice_label_snapshot = args.voice_id,
                                    .locale_snapshot = args.locale,
                                    .tuning = {}};
}

}  // namespace

ToolResult speak_tool(RouteState& state, const nlohmann::json& arguments) {
    auto args = decode_args(arguments);
    if (!args) {
        return std::unexpected(std::move(args.error()));
    }
    std::string text(text::trim(args->text));
    if (text.empty()) {
        return std::unexpected(std::string("text is required."));
    }
    // Counted after trimming, and with text::char_count rather than the byte size: a count of
    // 20,000 passes, 20,001 is refused.
    if (text::char_count(text) > kMaxSpeakCharacters) {
        return std::unexpected(fmt::format(
            "text is too large for wim_dax.speak; limit is {} characters.", kMaxSpeakCharacters));
    }
    const auto speech = state.managers().speech.lock();
    if (!speech) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    // Locale and voice id are copied, not moved: a braced list is evaluated in order, so
    // inline_preset reads args after them and would find moved-from values.
    auto spoken = speech->speak({.text = std::move(text),
                                 .locale = args->locale,
                                 .preferred_voice_id = args->voice_id,
                                 .preset_id = args->preset_id,
                                 .preset = inline_preset(*args),
                                 .trigger = "mcp",
                                 .remember_last_output = false},
                                "mcp-speak");
    if (!spoken) {
        return std::unexpected(std::move(spoken.error()));
    }
    return text_result("Speech queued.");
}

}  // namespace wim_dax::http_api::mcp
