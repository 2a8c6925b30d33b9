/*
 * Handlers for the preview and diagnostics commands decode their arguments by name, call the
 * service that does the work and answer with JSON or an error text. Arguments are decoded one
 * after another, and the first failure ends the command before any service is called. The preview
 * and screen-context managers may be absent, which is answered with an error naming the missing
 * field. The registered handlers refer to the caller's services and keep no state of their own.
 */
#include "commands/refinement_preview/refinement_preview_commands.h"

#include <chrono>

#include <fmt/core.h>

#include "actions/preview_command.h"
#include "actions/route_record_fields.h"
#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/refinement_preview/screen_context_diagnostics.h"
#include "settings/settings_copy.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::commands::refinement_preview {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::decode_argument;
using platform::CommandCall;
using platform::CommandResult;
using Services = RefinementPreviewServices;

// Wall-clock milliseconds since the Unix epoch, the time base handed to the screen-context
// diagnostics.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// For the field "previewManager" the text reads: state not managed for field `previewManager` on
// command `resolve_post_process_preview`, provided the declared name equals its identifier.
std::string not_managed(std::string_view field, std::string_view command) {
    return fmt::format("state not managed for field `{}` on command `{}`", field, command);
}

CommandResult preview_text(const Services& services, const CommandCall& call) {
    constexpr std::string_view kCommand = declared::preview_post_process_text.name;
    auto text = decode_argument<std::string>(kCommand, call.arguments, "text");
    if (!text) {
        return std::unexpected(text.error());
    }
    // Two layers: the outer result says whether decoding worked, the inner optional whether an
    // override was given. Only the outer one is checked here; `*app` may be empty.
    auto app = decode_argument<std::optional<std::string>>(kCommand, call.arguments,
                                                           "appBundleIdOverride");
    if (!app) {
        return std::unexpected(app.error());
    }
    // The settings are copied for each call, so a preview follows the latest saved choices. The
    // temporary copy lives until the call has returned.
    auto result = actions::preview_post_process_text(
        services.post_process, *settings::read_copy(services.settings), *text, *app);
    if (!result) {
        return std::unexpected(result.error());
    }
    return text_rules::post_process_result_json(*result);
}

// The arguments are decoded before the manager is looked for, so a malformed call is reported as
// such even while no manager exists.
CommandResult resolve_preview(const Services& services, const CommandCall& call) {
    constexpr std::string_view kCommand = declared::resolve_post_process_preview.name;
    auto id = decode_argument<std::string>(kCommand, call.arguments, "requestId");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto accepted = decode_argument<bool>(kCommand, call.arguments, "accepted");
    if (!accepted) {
        return std::unexpected(accepted.error());
    }
    // An absent final text is a valid answer and reaches the manager as an empty optional.
    auto final_text =
        decode_argument<std::optional<std::string>>(kCommand, call.arguments, "finalText");
    if (!final_text) {
        return std::unexpected(final_text.error());
    }
    if (!services.previews) {
        return std::unexpected(not_managed("previewManager", kCommand));
    }
    // The waiting side gets the decision; a request id is answered once.
    return command_frame::settings_frame::command_answer(
        services.previews->resolve_preview(*id, *accepted, std::move(*final_text)));
}

// The current time is read here and passed down, which leaves the function that builds the record
// free of any clock.
CommandResult diagnostics(const Services& services) {
    if (!services.context) {
        return std::unexpected(
            not_managed("contextCaptureManager", declared::get_screen_context_diagnostics.name));
    }
    return screen_context_diagnostics(*services.context, now_ms());
}

// A failed lookup is passed on as the command's error. The ordered JSON type keeps bundle_id ahead
// of localized_name.
CommandResult front_app(const Services& services) {
    auto front = services.front_app->frontmost_app_context();
    if (!front) {
        return std::unexpected(front.error());
    }
    return nlohmann::ordered_json{{"bundle_id", front->bundle_id},
                                  {"localized_name", front->localized_name}};
}

}  // namespace

nlohmann::ordered_json debug_analyze_post_process_route(const std::string& text) {
    // A record of text, counts and flags always writes.
    return *bindings::write_json_value(actions::debug_post_process_route(text));
}

std::expected<void, std::string> register_refinement_preview_commands(
    platform::CommandDispatcher& dispatcher, const Services& services) {
    // Capturing `s` by reference binds the handlers to the caller's object, not to this local
    // name, so they stay valid after the return for as long as that object lives.
    const Services& s = services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            command_frame::settings_frame::declared_entry<
                declared::check_apple_intelligence_available>(
                [&s](const CommandCall&) -> CommandResult {
                    // Only the value 1 counts as available; any other number answers false.
                    return s.post_process.platform_llm.is_apple_intelligence_available() == 1;
                }),
            command_frame::settings_frame::declared_entry<declared::preview_post_process_text>(
                [&s](const CommandCall& call) { return preview_text(s, call); }),
            command_frame::settings_frame::declared_entry<declared::resolve_post_process_preview>(
                [&s](const CommandCall& call) { return resolve_preview(s, call); }),
            command_frame::settings_frame::one_argument<declared::debug_analyze_post_process_route,
                                                        std::string>([](const std::string& text) {
                // The analysis reports no error of its own, so its JSON is wrapped as a success to
                // fit the handler's result type.
                return std::expected<nlohmann::ordered_json, std::string>(
                    debug_analyze_post_process_route(text));
            }),
            command_frame::settings_frame::declared_entry<declared::get_screen_context_diagnostics>(
                [&s](const CommandCall&) { return diagnostics(s); }),
            command_frame::settings_frame::declared_entry<
                declared::get_frontmost_app_for_exclusion>(
                [&s](const CommandCall&) { return front_app(s); }),
        });
}

}  // namespace wim_dax::commands::refinement_preview
