#include "http_api/window_routes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http_api/app_control.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

struct NavigationView {
    std::string_view view;
    std::initializer_list<std::string_view> sections;
};

const std::array<NavigationView, 4> kViews = {{
    {"dictate",
     {"history", "corrections", "file-transcription", "meetings", "reader", "enhance-audio"}},
    {"refine", {"write-profiles", "phrase-keys", "translation"}},
    {"listen",
     {"story-studio", "voice-design", "voice-cloning", "voice-changer", "story-audio-history"}},
    {"settings",
     {"general", "shortcuts", "recording-devices", "output-paste", "corrections-settings",
      "ai-setup", "model-testing", "screen-context", "privacy", "legal-model-terms",
      "automation-agents", "diagnostics", "about"}},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAliases = {{
    {"story_studio", "listen/story-studio"},
    {"story-studio", "listen/story-studio"},
    {"create-voices", "listen/voice-design"},
}};

struct Place {
    std::string view;
    std::optional<std::string> section;
};

// None for a view outside the resolution table.
std::optional<Place> resolve_place(std::string_view view, std::string_view section) {
    Place place;
    if (view == "story_studio" || view == "story-studio") {
        place = {"listen", "story-studio"};
    } else if (std::any_of(kViews.begin(), kViews.end(),
                           [view](const NavigationView& known) { return known.view == view; })) {
        place.view = view;
    } else {
        return std::nullopt;
    }
    if (!section.empty()) {
        place.section = std::string(section);
    }
    if (place.view == "listen" && place.section == "create-voices") {
        place.section = "voice-design";
    }
    return place;
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json();
}

Json window_json(const AppWindowInfo& window) {
    const auto flag = [](std::optional<bool> value) { return value ? Json(*value) : Json(); };
    return {{"label", window.label},
            {"title", optional_text(window.title)},
            {"visible", flag(window.visible)},
            {"focused", flag(window.focused)},
            {"minimized", flag(window.minimized)}};
}

std::string_view trimmed(const std::optional<std::string>& text) {
    return text ? text::trim(*text) : std::string_view();
}

}  // namespace

ApiResponse navigation_schema_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    auto views = Json::array();
    for (const auto& view : kViews) {
        auto sections = Json::array();
        for (const auto section : view.sections) {
            sections.push_back(section);
        }
        views.push_back({{"view", view.view}, {"sections", std::move(sections)}});
    }
    auto aliases = Json::object();
    for (const auto& [alias, place] : kAliases) {
        aliases[std::string(alias)] = place;
    }
    return json_response(Json{{"views", views}, {"aliases", aliases}}.dump());
}

ApiResponse app_windows_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    std::vector<AppWindowInfo> windows;
    if (const auto app = request.state.managers().app.lock()) {
        windows = app->list_windows();
    }
    std::sort(windows.begin(), windows.end(),
              [](const auto& a, const auto& b) { return a.label < b.label; });
    auto list = Json::array();
    for (const auto& window : windows) {
        list.push_back(window_json(window));
    }
    return json_response(Json{{"windows", list}}.dump());
}

ApiResponse app_navigate_route(const ApiRequest& request) {
    std::string view;
    std::optional<std::string> section;
    const history::JsonField fields[] = {
        {"view", true, history::into(view, history::read_json_string)},
        {"section", false, history::into(section, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const std::string_view wanted = text::trim(view);
    const auto place = resolve_place(wanted, trimmed(section));
    if (!place) {
        return api_error(400, "Unknown view '" + std::string(wanted) +
                                  "'. Use dictate, refine, listen, settings, or story_studio.");
    }
    if (const auto app = request.state.managers().app.lock()) {
        app->show_main_window();
        const Json payload{{"view", place->view}, {"section", optional_text(place->section)}};
        if (auto sent = app->broadcast("navigate", payload); !sent) {
            return api_error(500, "Failed to emit navigation event: " + sent.error());
        }
    }
    // A free object: its keys go out sorted.
    nlohmann::json reply{{"status", "ok"}, {"view", place->view}, {"section", nullptr}};
    if (place->section) {
        reply["section"] = *place->section;
    }
    return json_response(reply.dump());
}

ApiResponse app_show_route(const ApiRequest& request) {
    std::optional<std::string> section;
    const history::JsonField fields[] = {
        {"section", false, history::into(section, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    if (const auto app = request.state.managers().app.lock()) {
        const std::string_view wanted = trimmed(section);
        if (wanted.empty()) {
            app->show_main_window();
        } else {
            app->show_detail_window(wanted);
        }
    }
    return status_ok_response();
}

}  // namespace wim_dax::http_api
