/*
 * Builds the table of write-rule commands and adds it to the dispatcher. Each handler decodes its
 * arguments, calls the matching text_rules function over the shared settings access, and most turn
 * the result into JSON through a converter given to command_answer. The handlers share one
 * services object by shared pointer, which is filled completely before the table is built.
 * Registration needs the settings service in the application state; the preview stages and the
 * dictation state are optional and affect only the commands that use them.
 */
#include "app/write_rule_commands_setup.h"
#include "app/command_registration.h"

#include <array>

#include "actions/dictation/active_app.h"
#include "app/dictation_pipeline_setup.h"
#include "app/dictation_setup.h"
#include "app/log_targets.h"
#include "command_frame/settings_frame/command_table.h"
#include "platform/log/log.h"
#include "settings/settings_service.h"
#include "text_rules/service_settings_access.h"
#include "text_rules/write_rule_commands.h"

namespace wim_dax::app {

namespace declared = command_frame::declarations;

namespace {

namespace frame = command_frame::settings_frame;
namespace rules = text_rules;
using platform::CommandResult;
using Json = nlohmann::ordered_json;
using OptionalText = std::optional<std::string>;

// What the commands use, held as long as the application.
struct WriteRuleCommandServices {
    rules::ServiceSettingsAccess access;
    std::shared_ptr<rules::PreviewTextStages> stages;
    // This default stays in place when no dictation state is managed at registration, so the
    // callback can be invoked either way.
    rules::FrontmostBrowserUrl browser_url = rules::no_browser_address;
};

// Starts from an explicit array, so an empty list answers [] and not null. The local `rules` does
// not get in the way of `rules::write_rule_json`, because a name before `::` is looked up only
// among namespaces and types.
Json rule_list_json(const std::vector<settings::WriteRule>& list) {
    Json rules = Json::array();
    for (const auto& rule : list) {
        rules.push_back(rules::write_rule_json(rule));
    }
    return rules;
}

// No matching rule is a successful answer of null, not an error.
Json resolved_json(const std::optional<rules::ResolvedWriteRule>& resolved) {
    return resolved ? rules::resolved_write_rule_json(*resolved) : Json(nullptr);
}

std::expected<Json, std::string> preview(WriteRuleCommandServices& s, const std::string& rule_id,
                                         const std::string& text) {
    // The stages pointer may be null. Then only this command fails, with an error naming the
    // command and the missing state; the others never touch the stages.
    if (!s.stages) {
        return std::unexpected(
            frame::state_not_managed(declared::preview_write_rule_text.name, "stages"));
    }
    return frame::command_answer(rules::preview_write_rule_text(s.access, *s.stages, rule_id, text),
                                 rules::post_process_result_json);
}

Json optional_text_json(const OptionalText& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The handlers capture the pointer by value, so the services live at least as long as the handlers
// do.
frame::CommandTable write_rule_table(const std::shared_ptr<WriteRuleCommandServices>& s) {
    return {
        command_frame::settings_frame::declared_entry<declared::list_write_rules>(
            [s](const platform::CommandCall&) -> CommandResult {
                return frame::command_answer(rules::list_write_rules(s->access), rule_list_json);
            }),
        frame::one_argument<declared::upsert_write_rule, settings::WriteRule>(
            [s](settings::WriteRule rule) {
                return frame::command_answer(rules::upsert_write_rule(s->access, std::move(rule)),
                                             rules::write_rule_json);
            }),
        frame::one_argument<declared::delete_write_rule, std::string>(
            [s](const std::string& id) { return rules::delete_write_rule(s->access, id); }),
        frame::two_arguments<declared::preview_write_rule_text, std::string, std::string>(
            [s](const std::string& rule_id, const std::string& text)
                -> std::expected<Json, std::string> { return preview(*s, rule_id, text); }),
        frame::one_argument<declared::reorder_write_rules, std::vector<std::string>>(
            [s](const std::vector<std::string>& ids) {
                return rules::reorder_write_rules(s->access, ids);
            }),
        command_frame::settings_frame::declared_entry<declared::test_resolve_write_rule>(
            [s](const platform::CommandCall& call) -> CommandResult {
                // Three optional arguments are decoded by hand here, since the other entries use
                // helpers for one or two.
                constexpr std::string_view name = declared::test_resolve_write_rule.name;
                std::array<OptionalText, 3> values;
                // The order must match the positions passed to the resolver below: values[0] is
                // the bundle id, values[1] the application name, values[2] the address.
                const std::array<std::string_view, 3> keys = {"bundleId", "appName", "url"};
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    auto value =
                        frame::decode_argument<OptionalText>(name, call.arguments, keys[i]);
                    // The first argument that fails to decode ends the command with its error,
                    // before any rule is looked up.
                    if (!value) {
                        return std::unexpected(value.error());
                    }
                    values[i] = std::move(*value);
                }
                return frame::command_answer(
                    rules::test_resolve_write_rule(s->access, values[0], values[1], values[2]),
                    resolved_json);
            }),
        frame::one_argument<declared::get_frontmost_url_for_write_rules, OptionalText>(
            [s](const OptionalText& bundle_id) {
                // The callback is read from the services at each call, not copied when the table
                // is built.
                return frame::command_answer(
                    rules::get_frontmost_url_for_write_rules(s->access, s->browser_url, bundle_id),
                    optional_text_json);
            }),
        frame::one_argument<declared::change_write_rules_url_capture_enabled_setting, bool>(
            [s](bool enabled) {
                return rules::change_write_rules_url_capture_enabled_setting(s->access, enabled);
            }),
    };
}

}  // namespace

void register_write_rule_commands(const shell::AppHandle& app,
                                  platform::CommandDispatcher& dispatcher) {
    auto settings = app->try_state<settings::SettingsService>();
    // Without settings no command is registered and nothing is managed or reported.
    if (!settings) {
        return;
    }
    auto services = std::make_shared<WriteRuleCommandServices>(
        WriteRuleCommandServices{.access = rules::ServiceSettingsAccess(settings),
                                 .stages = shared_preview_text_stages(app)});
    // The browser's address as the dictation asks it.
    if (const auto dictation = app->try_state<DictationAppState>()) {
        // Captures the dictation's application pointer itself rather than the surrounding state
        // object, and replaces the default before the commands can be called.
        services->browser_url = [dictation_app = dictation->app](const std::string& bundle_id) {
            return actions::dictation::frontmost_browser_url(*dictation_app, bundle_id);
        };
    }
    app->manage(services);
    report_registration("write-rule", frame::add_commands(dispatcher, write_rule_table(services)));
}

}  // namespace wim_dax::app
