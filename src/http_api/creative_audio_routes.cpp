#include "http_api/creative_audio_routes.h"

#include <cstdint>
#include <optional>
#include <string>

#include "bindings/json/json_reader.h"
#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/story_sound_generator.h"
#include "http_api/token_guard.h"
#include "models/sidecar/hugging_face_token.h"
#include "platform/bridge/event_sink.h"
#include "platform/json/json_text.h"
#include "platform/random/random.h"
#include "platform/secrets/secret_store.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_model_download.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::http_api {
namespace {

namespace creative = story_studio::creative_audio;

constexpr std::string_view kNoEvents = "The application's events are unavailable.";
constexpr std::string_view kNoSounds = "Story sound generation is unavailable.";
constexpr std::size_t kMaxPromptCharacters = 4000;
constexpr CallerMistake kModelMistakes[] = {
    {.opening = "Unknown creative audio model: ", .status = 404}};

struct GenerateBody {
    std::string prompt;
    std::string model_id;
    story_studio::StorySoundMode mode = story_studio::StorySoundMode::Sfx;
    std::uint32_t duration_seconds = 0;
    std::optional<std::string> title;
    std::optional<std::string> project_id;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> render_id;
};

}  // namespace

ApiResponse creative_audio_models(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto settings = request.state.settings();
    if (!settings) {
        return api_error(503, kNoSettings);
    }
    const auto catalog =
        creative::build_creative_audio_model_catalog(*settings::read_copy(*settings));
    if (!catalog) {
        return api_error(500, catalog.error());
    }
    return json_response(json::dump_json_text(creative::to_json(*catalog)));
}

ApiResponse creative_audio_download(const ApiRequest& request) {
    std::string model_id;
    const history::JsonField fields[] = {
        {"model_id", true, history::into(model_id, history::read_json_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto settings = request.state.settings();
    if (!settings) {
        return api_error(503, kNoSettings);
    }
    const auto events = request.state.managers().events.lock();
    if (!events) {
        return api_error(503, kNoEvents);
    }
    const std::weak_ptr<secrets::SecretStore> secrets = request.state.managers().secrets;
    const creative::CreativeAudioServices services{
        .settings = *settings,
        .events = *events,
        .hugging_face_token = [secrets]() -> std::optional<std::string> {
            const auto store = secrets.lock();
            const auto found = models::sidecar::resolve_hugging_face_token(store.get());
            return found ? std::optional(found->token) : std::nullopt;
        }};
    const auto model = creative::run_creative_audio_model_download(services, model_id);
    if (!model) {
        return failure_response(model.error(), kModelMistakes);
    }
    return json_response(json::dump_json_text(creative::to_json(*model)));
}

ApiResponse creative_audio_generate(const ApiRequest& request) {
    using bindings::read_json;
    using history::into;
    GenerateBody body;
    const history::JsonField fields[] = {
        {"prompt", true, into(body.prompt, history::read_json_string)},
        {"model_id", true, into(body.model_id, history::read_json_string)},
        {"mode", true, into(body.mode, read_json<story_studio::StorySoundMode>)},
        {"duration_seconds", true, into(body.duration_seconds, read_json<std::uint32_t>)},
        {"title", false, into(body.title, history::read_json_optional_string)},
        {"project_id", false, into(body.project_id, history::read_json_optional_string)},
        {"seed", false, into(body.seed, read_json<std::optional<std::uint32_t>>)},
        {"render_id", false, into(body.render_id, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    std::string prompt(text::trim(body.prompt));
    if (prompt.empty()) {
        return api_error(400, "Prompt is required.");
    }
    if (text::char_count(prompt) > kMaxPromptCharacters) {
        return api_error(413, "Prompt is too large for /v1/creative-audio/generate.");
    }
    const auto sounds = request.state.managers().sounds.lock();
    if (!sounds) {
        return api_error(503, kNoSounds);
    }
    // A blank render id gets a fresh one; any other is kept exactly, spaces included.
    const bool named = body.render_id && !text::trim(*body.render_id).empty();
    const story_studio::GenerateStorySoundRequest generation{
        .render_id = named ? *body.render_id : random::uuid_v4(),
        .project_id = body.project_id,
        .title = body.title.value_or("Creative Audio Benchmark"),
        .prompt = std::move(prompt),
        .model_id = body.model_id,
        .mode = body.mode,
        .duration_seconds = body.duration_seconds,
        .seed = body.seed};
    const auto item = sounds->generate(generation);
    if (!item) {
        return failure_response(item.error(), kModelMistakes);
    }
    return json_response(item->serialize());
}

}  // namespace wim_dax::http_api
