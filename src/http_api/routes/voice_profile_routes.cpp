/*
 * Answers the voice profile requests for listing, creating and importing a recording. In each one
 * the guard runs first, then one profile function does the work and its result is written out as a
 * record. The import alone needs managers from the shared state, since the recording may have to
 * be transcribed. The status of a failure depends on the request: a failed listing is the
 * server's, a refused creation the caller's, and a failed import is sorted by its message.
 */
#include "http_api/routes/voice_profile_routes.h"

#include <optional>
#include <string>

#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/record_response.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "models/transcription_control.h"
#include "platform/file_access/caller_files.h"
#include "tts/commands/speech_core.h"
#include "tts/commands/voice_profile_commands.h"
#include "tts/tts_record_fields.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::http_api {
namespace {

// An unknown profile, and a recording that is no plain WAV file with samples.
constexpr CallerMistake kImportMistakes[] = {
    {.opening = file_access::kPathWithNul, .status = 400},
    {.opening = "Voice profile not found.", .status = 404},
    {.opening = "Reference audio file not found: ", .status = 400},
    {.opening = "Qwen voice cloning currently requires a WAV reference file.", .status = 400},
    {.opening = "Reference audio file did not contain any usable samples.", .status = 400},
};

}  // namespace

// These run on the request's own worker: a few small files, and for an import one recording
// and perhaps its transcription.

ApiResponse voice_profile_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto profiles = tts::list_voice_profiles();
    if (!profiles) {
        return api_error(500, profiles.error());
    }
    return record_response(*profiles);
}

ApiResponse voice_profile_create_route(const ApiRequest& request) {
    std::string label;
    std::optional<std::string> description;
    std::optional<std::string> transcript;
    using history::into;
    using history::read_json_optional_string;
    // The flag says whether the field must be present. An absent description or transcript leaves
    // its optional empty, which the create command can tell apart from an empty string.
    const history::JsonField fields[] = {
        {"label", true, into(label, history::read_json_string)},
        {"description", false, into(description, read_json_optional_string)},
        {"transcript", false, into(transcript, read_json_optional_string)},
    };
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto created = tts::commands::create_tts_voice_profile(label, description, transcript);
    if (!created) {
        return api_error(400, created.error());
    }
    return record_response(*created);
}

ApiResponse voice_profile_import_route(const ApiRequest& request) {
    std::string profile_id;
    std::string source_path;
    std::optional<std::string> transcript;
    using history::into;
    const history::JsonField fields[] = {
        {"profile_id", true, into(profile_id, history::read_json_string)},
        {"source_path", true, into(source_path, history::read_json_string)},
        {"transcript", false, into(transcript, history::read_json_optional_string)},
    };
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // The transcription manager is what fills a missing transcript; the speech core carries it.
    const auto transcription = request.state.managers().transcription.lock();
    // Locking both managers keeps them alive until the import has returned, even if the
    // application lets go of them meanwhile.
    const auto core = request.state.managers().speech_commands.lock();
    if (!transcription || !core) {
        return api_error(503, kNoTranscriptionManager);
    }
    const auto imported =
        tts::commands::import_tts_voice_profile_sample(*core, profile_id, source_path, transcript);
    if (!imported) {
        // The table tells the caller's mistakes apart by how the error text begins, so rewording
        // one of those messages where it is raised also means changing its row here, or the status
        // changes.
        return failure_response(imported.error(), kImportMistakes);
    }
    return record_response(*imported);
}

}  // namespace wim_dax::http_api
