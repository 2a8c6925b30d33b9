#include "http_api/write_rule_routes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bindings/json/json_reader.h"
#include "http_api/body_fields.h"
#include "http_api/route_state.h"
#include "http_api/settings_route_access.h"
#include "http_api/text_previews.h"
#include "http_api/token_guard.h"
#include "http_api/window_only_settings.h"
#include "platform/json/json_text.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/record_fields.h"
#include "settings/settings_service.h"
#include "text_rules/phrase_key_validation.h"
#include "text_rules/service_settings_access.h"
#include "text_rules/write_rule_commands.h"

namespace wim_dax::http_api {
namespace {

using history::into;
using history::JsonField;
using Change = std::function<std::expected<void, std::string>(text_rules::SettingsAccess&)>;

// The change runs under the settings lock; the answer is the state read back.
ApiResponse change_write_rules(const ApiRequest& request, std::span<const JsonField> fields,
                               const Change& change) {
    auto access = guarded_settings_access(request, fields);
    if (!access) {
        return access.error();
    }
    if (auto changed = change(*access); !changed) {
        // A change in effect but not on disk is the program's fault, not the request's.
        return api_error(access->last_update_unsaved() ? 500 : 400, changed.error());
    }
    return json_response(
        text_rules::write_rules_status_json("ok", text_rules::write_rules_status(*access)).dump());
}

// The rule's overrides as the record reads them, and the refusal of a key among them that names
// a program setting: no rule may set one, and a key passed over in silence would leave the
// caller believing it had.
json::ReadResult<void> read_overrides(json::JsonSource& source,
                                      settings::WriteRuleOverrides& overrides,
                                      std::optional<std::string_view>& refusal) {
    auto mark = source.mark_and_skip();
    if (!mark) {
        return std::unexpected(mark.error());
    }
    if (const auto keys = json::read_json_value(*source.replay(*mark)); keys && keys->is_object()) {
        for (const auto& member : keys->items()) {
            if (!refusal) {
                refusal = program_setting_refusal(member.key());
            }
        }
    }
    auto read = bindings::read_json<settings::WriteRuleOverrides>(*source.replay(*mark));
    if (!read) {
        return std::unexpected(read.error());
    }
    overrides = std::move(*read);
    return {};
}

}  // namespace

ApiResponse write_rules_enabled_route(const ApiRequest& request) {
    std::optional<bool> enabled;
    const JsonField fields[] = {
        {"enabled", false, into(enabled, history::read_json_optional_bool)}};
    return change_write_rules(request, fields, [&](text_rules::SettingsAccess& access) {
        return access.update_settings([&](settings::AppSettings& s) {
            settings::field::write_rules_enabled_override(s) = enabled;
            return std::expected<void, std::string>();
        });
    });
}

ApiResponse write_rules_url_capture_route(const ApiRequest& request) {
    bool enabled = false;
    const JsonField fields[] = {{"enabled", true, into(enabled, history::read_json_bool)}};
    return change_write_rules(request, fields, [&](text_rules::SettingsAccess& access) {
        return text_rules::change_write_rules_url_capture_enabled_setting(access, enabled);
    });
}

ApiResponse write_rules_reorder_route(const ApiRequest& request) {
    std::vector<std::string> ordered_ids;
    const JsonField fields[] = {{"ordered_ids", true, into(ordered_ids, read_json_string_list)}};
    return change_write_rules(request, fields, [&](text_rules::SettingsAccess& access) {
        return text_rules::reorder_write_rules(access, ordered_ids);
    });
}

ApiResponse write_rules_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    auto access = route_settings_access(request);
    if (!access) {
        return access.error();
    }
    auto answer = text_rules::write_rules_status_json("", text_rules::write_rules_status(*access));
    answer.erase("status");
    return json_response(answer.dump());
}

ApiResponse write_rules_delete_route(const ApiRequest& request) {
    std::string id;
    const JsonField fields[] = {{"id", true, into(id, history::read_json_string)}};
    return change_write_rules(
        request, fields,
        [&](text_rules::SettingsAccess& access) -> std::expected<void, std::string> {
            const auto trimmed = text_rules::require_text_field(id, "id");
            if (!trimmed) {
                return std::unexpected(trimmed.error());
            }
            return text_rules::delete_write_rule(access, *trimmed);
        });
}

ApiResponse write_rules_test_resolve_route(const ApiRequest& request) {
    std::optional<std::string> bundle_id;
    std::optional<std::string> app_name;
    std::optional<std::string> url;
    const JsonField fields[] = {
        {"bundle_id", false, into(bundle_id, history::read_json_optional_string)},
        {"app_name", false, into(app_name, history::read_json_optional_string)},
        {"url", false, into(url, history::read_json_optional_string)}};
    auto access = guarded_settings_access(request, fields);
    if (!access) {
        return access.error();
    }
    const auto resolved = text_rules::test_resolve_write_rule(*access, bundle_id, app_name, url);
    if (!resolved) {
        return api_error(500, resolved.error());
    }
    return json_response(*resolved ? text_rules::resolved_write_rule_json(**resolved).dump()
                                   : std::string("null"));
}

// The rule is taken as sent: every top-level key is required and nothing is trimmed.
ApiResponse write_rules_save_route(const ApiRequest& request) {
    settings::WriteRule rule;
    std::optional<std::string_view> program;
    const JsonField fields[] = {
        {"id", true, into(rule.id, history::read_json_string)},
        {"name", true, into(rule.name, history::read_json_string)},
        {"enabled", true, into(rule.enabled, history::read_json_bool)},
        {"priority", true, into(rule.priority, bindings::read_json<std::int32_t>)},
        {"matchers", true, into(rule.matchers, bindings::read_json<settings::WriteRuleMatchers>)},
        {"overrides", true, [&](json::JsonSource& source) {
             return read_overrides(source, rule.overrides, program);
         }}};
    return change_write_rules(
        request, fields,
        [&](text_rules::SettingsAccess& access) -> std::expected<void, std::string> {
            if (program) {
                return std::unexpected(std::string(*program));
            }
            const auto before = read_route_settings(request);
            auto after = before;
            std::erase_if(settings::field::write_rules(*after),
                          [&](const auto& kept) { return kept.id == rule.id; });
            settings::field::write_rules(*after).push_back(rule);
            if (auto allowed = check_api_settings_change(*before, *after); !allowed) {
                return allowed;
            }
            auto saved = text_rules::upsert_write_rule(access, std::move(rule));
            if (!saved) {
                return std::unexpected(saved.error());
            }
            return {};
        });
}

ApiResponse write_rules_preview_route(const ApiRequest& request) {
    std::string rule_id;
    std::string text;
    const JsonField fields[] = {{"rule_id", true, into(rule_id, history::read_json_string)},
                                {"text", true, into(text, history::read_json_string)}};
    auto access = guarded_settings_access(request, fields);
    if (!access) {
        return access.error();
    }
    const auto trimmed = text_rules::require_text_field(rule_id, "rule_id");
    if (!trimmed) {
        return api_error(400, trimmed.error());
    }
    const auto previews = request.state.managers().previews.lock();
    const auto stages = previews ? previews->stages() : nullptr;
    if (!stages) {
        return api_error(503, kNoTextPreviews);
    }
    const auto result = text_rules::preview_write_rule_text(*access, *stages, *trimmed, text);
    if (!result) {
        return api_error(400, result.error());
    }
    return json_response(text_rules::post_process_result_json(*result).dump());
}

}  // namespace wim_dax::http_api
