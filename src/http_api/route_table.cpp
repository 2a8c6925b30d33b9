#include "http_api/route_table.h"

#include "http_api/audio_device_routes.h"
#include "http_api/audio_file_routes.h"
#include "http_api/correction_routes.h"
#include "http_api/creative_audio_routes.h"
#include "http_api/dictation_routes.h"
#include "http_api/health_route.h"
#include "http_api/history_routes.h"
#include "http_api/mcp/mcp_endpoint.h"
#include "http_api/model_list_route.h"
#include "http_api/ocr_model_routes.h"
#include "http_api/phrase_key_routes.h"
#include "http_api/reader_document_route.h"
#include "http_api/reader_export_audio_route.h"
#include "http_api/reader_synthesize_unit_route.h"
#include "http_api/reader_transform_route.h"
#include "http_api/readiness_route.h"
#include "http_api/refine_preview_route.h"
#include "http_api/routes/reader_document_list_route.h"
#include "http_api/routes/speak_routes.h"
#include "http_api/routes/voice_changer_route.h"
#include "http_api/routes/voice_clone_route.h"
#include "http_api/routes/voice_list_route.h"
#include "http_api/routes/voice_preset_routes.h"
#include "http_api/routes/voice_profile_routes.h"
#include "http_api/screen_context_diagnostics_route.h"
#include "http_api/settings_command_route.h"
#include "http_api/settings_routes.h"
#include "http_api/shortcut_routes.h"
#include "http_api/story_routes.h"
#include "http_api/stt_model_routes.h"
#include "http_api/transcribe_upload_route.h"
#include "http_api/tts_model_routes.h"
#include "http_api/window_routes.h"
#include "http_api/write_rule_routes.h"

namespace wim_dax::http_api {
namespace {

constexpr RouteRow kRoutes[] = {
    {.method = Method::Get, .path = "/v1/health", .handler = health_route, .guarded = false},
    {.method = Method::Get, .path = "/v1/readiness", .handler = readiness_route},
    {.method = Method::Get, .path = "/v1/app/settings", .handler = read_settings},
    {.method = Method::Get, .path = "/v1/settings", .handler = read_settings},
    {.method = Method::Post, .path = "/v1/settings", .handler = patch_settings, .json_body = true},
    {.method = Method::Get, .path = "/v1/settings/schema", .handler = settings_schema},
    {.method = Method::Post,
     .path = "/v1/settings/patch",
     .handler = patch_settings,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/settings/command",
     .handler = settings_command_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/settings/shortcut",
     .handler = shortcut_change_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/settings/shortcut/reset",
     .handler = shortcut_reset_route,
     .json_body = true},
    {.method = Method::Post, .path = "/v1/app/show", .handler = app_show_route, .json_body = true},
    {.method = Method::Post,
     .path = "/v1/app/navigate",
     .handler = app_navigate_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/app/windows", .handler = app_windows_route},
    {.method = Method::Get,
     .path = "/v1/app/navigation-schema",
     .handler = navigation_schema_route},
    {.method = Method::Post,
     .path = "/v1/app/cancel",
     .handler = app_cancel_route,
     .reads_body = false},
    {.method = Method::Get, .path = "/v1/dictation/status", .handler = dictation_status_route},
    {.method = Method::Post,
     .path = "/v1/dictation/start",
     .handler = dictation_start_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictation/stop",
     .handler = dictation_stop_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictation/toggle",
     .handler = dictation_toggle_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/model-platform", .handler = model_platform_route},
    {.method = Method::Post,
     .path = "/v1/models/stt/select",
     .handler = stt_select_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/models/stt/download",
     .handler = stt_download_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/models/tts/select",
     .handler = tts_select_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/models/tts/download",
     .handler = tts_download_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/models/downloads/cancel",
     .handler = artifact_download_cancel_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/ocr/models", .handler = ocr_models_route},
    {.method = Method::Post,
     .path = "/v1/ocr/download",
     .handler = ocr_download_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/ocr/prepare",
     .handler = ocr_prepare_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/ocr/select",
     .handler = ocr_select_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/ocr/downloads", .handler = ocr_downloads_route},
    {.method = Method::Get, .path = "/v1/audio/devices", .handler = audio_devices_route},
    {.method = Method::Post,
     .path = "/v1/audio/microphone",
     .handler = audio_microphone_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/audio/output",
     .handler = audio_output_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/audio/transcribe-file",
     .handler = audio_transcribe_file_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/audio/clean",
     .handler = audio_clean_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/audio/enhance",
     .handler = audio_enhance_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/audio/clamshell-microphone",
     .handler = audio_clamshell_microphone_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/history", .handler = history_get_route},
    {.method = Method::Post,
     .path = "/v1/history",
     .handler = history_post_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/history/latest", .handler = history_latest_route},
    {.method = Method::Get, .path = "/v1/stats/dictation", .handler = dictation_stats_route},
    {.method = Method::Get,
     .path = "/v1/screen-context/diagnostics",
     .handler = screen_context_diagnostics_route},
    {.method = Method::Get,
     .path = "/v1/dictionary/corrections",
     .handler = corrections_list_route},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections",
     .handler = correction_create_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections/update",
     .handler = correction_update_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections/toggle",
     .handler = correction_toggle_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections/disabled-apps",
     .handler = correction_disabled_apps_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections/delete",
     .handler = correction_delete_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/dictionary/corrections/import",
     .handler = corrections_import_route,
     .json_body = true,
     .body_limit = kUploadBodyLimit},
    {.method = Method::Get,
     .path = "/v1/dictionary/corrections/export",
     .handler = corrections_export_route},
    {.method = Method::Get, .path = "/v1/phrase-keys", .handler = phrase_keys_list_route},
    {.method = Method::Post,
     .path = "/v1/phrase-keys",
     .handler = phrase_key_create_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/phrase-keys/update",
     .handler = phrase_key_update_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/phrase-keys/delete",
     .handler = phrase_key_delete_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/phrase-keys/import",
     .handler = phrase_keys_import_route,
     .json_body = true,
     .body_limit = kUploadBodyLimit},
    {.method = Method::Get, .path = "/v1/phrase-keys/export", .handler = phrase_keys_export_route},
    {.method = Method::Post,
     .path = "/v1/phrase-keys/enabled",
     .handler = phrase_keys_enabled_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/phrase-keys/reorder",
     .handler = phrase_keys_reorder_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/write-rules", .handler = write_rules_list_route},
    {.method = Method::Post,
     .path = "/v1/write-rules",
     .handler = write_rules_save_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/delete",
     .handler = write_rules_delete_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/preview",
     .handler = write_rules_preview_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/reorder",
     .handler = write_rules_reorder_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/test-resolve",
     .handler = write_rules_test_resolve_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/enabled",
     .handler = write_rules_enabled_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/write-rules/url-capture-enabled",
     .handler = write_rules_url_capture_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/refine/preview",
     .handler = refine_preview_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/models", .handler = model_list_route},
    {.method = Method::Get, .path = "/v1/voices", .handler = voice_list_route},
    {.method = Method::Post, .path = "/v1/speak", .handler = speak_route, .json_body = true},
    {.method = Method::Post,
     .path = "/v1/tts/synthesize",
     .handler = synthesize_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/tts/presets", .handler = voice_preset_list_route},
    {.method = Method::Post,
     .path = "/v1/tts/presets",
     .handler = voice_preset_create_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/tts/presets/active",
     .handler = voice_preset_activate_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/tts/profiles", .handler = voice_profile_list_route},
    {.method = Method::Post,
     .path = "/v1/tts/profiles",
     .handler = voice_profile_create_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/tts/profiles/import-sample",
     .handler = voice_profile_import_route,
     .json_body = true},
    {.method = Method::Get,
     .path = "/v1/voice-clone/profiles",
     .handler = voice_profile_list_route},
    {.method = Method::Post,
     .path = "/v1/voice-clone/profiles",
     .handler = voice_profile_create_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/voice-clone/import-sample",
     .handler = voice_profile_import_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/voice-clone/synthesize",
     .handler = voice_clone_route,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/voice-changer/convert",
     .handler = voice_changer_route,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/reader/documents", .handler = reader_document_list_route},
    {.method = Method::Post,
     .path = "/v1/reader/document",
     .handler = reader_document,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/reader/export-audio",
     .handler = reader_export_audio,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/reader/synthesize-unit",
     .handler = reader_synthesize_unit,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/reader/transform",
     .handler = reader_transform,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/creative-audio/models", .handler = creative_audio_models},
    {.method = Method::Post,
     .path = "/v1/creative-audio/download",
     .handler = creative_audio_download,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/creative-audio/generate",
     .handler = creative_audio_generate,
     .json_body = true},
    {.method = Method::Get, .path = "/v1/story/audio", .handler = story_audio},
    {.method = Method::Get, .path = "/v1/story/jobs", .handler = story_jobs},
    {.method = Method::Post,
     .path = "/v1/story/render",
     .handler = story_render,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/story/render-sync",
     .handler = story_render_sync,
     .json_body = true},
    {.method = Method::Post,
     .path = "/v1/transcribe",
     .handler = transcribe_upload,
     .multipart_body = true,
     .body_limit = kUploadBodyLimit},
    {.method = Method::Post,
     .path = "/mcp",
     .handler = mcp::handle_request,
     .json_body = true,
     .body_limit = mcp::kMcpBodyLimit,
     .foreign_origin_error = "MCP requests with a non-loopback Origin are not allowed."},
};

std::string_view method_name(Method method) {
    return method == Method::Get ? "GET" : "POST";
}

}  // namespace

std::span<const RouteRow> route_table() {
    return kRoutes;
}

RouteLookup find_route(std::string_view method, std::string_view path) {
    const std::string_view wanted = method == "HEAD" ? "GET" : method;
    bool get = false;
    bool post = false;
    for (const RouteRow& row : kRoutes) {
        if (row.path != path) {
            continue;
        }
        if (method_name(row.method) == wanted) {
            return RouteLookup{.row = &row};
        }
        (row.method == Method::Get ? get : post) = true;
    }
    std::string allow = get ? "GET, HEAD" : "";
    if (post) {
        allow += allow.empty() ? "POST" : ", POST";
    }
    return RouteLookup{.allow = std::move(allow)};
}

}  // namespace wim_dax::http_api
