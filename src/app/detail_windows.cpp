#include "app/detail_windows.h"

#include <algorithm>

#include "command_frame/settings_frame/command_table.h"
#include "platform/log/log.h"
#include "ui/detail_view_routing.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::app {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::no_argument;
using command_frame::settings_frame::one_argument;
using ui::kDetailWindowLabel;
using ui::kModelHubWindowLabel;
constexpr std::string_view kTarget = kDetailViewLogTarget;

struct DetailWindowPlaceState {
    DetailWindowPlace place;
};

bool window_exists(shell::App& app, std::string_view label) {
    const auto labels = app.windows().webview_labels();
    return std::ranges::find(labels, label) != labels.end();
}

// An existing window gets its section before it comes to the front.
void bring_back(const shell::AppHandle& app, std::string_view label, std::string_view section) {
    emit_detail_navigate(app, label, section);
    auto& windows = app->windows();
    (void)windows.unminimize(label);
    (void)windows.show(label);
    (void)windows.focus(label);
}

// The window of `label` on the detail page; its page is told `section` each time it loads.
shell::WindowSpec detail_window_spec(const shell::AppHandle& app, std::string_view label,
                                     std::string section) {
    const auto place = app->try_state<DetailWindowPlaceState>();
    const bool hub = label == kModelHubWindowLabel;
    return {
        .label = std::string(label),
        .url = place ? place->place.page_url : std::string(kDetailPagePath),
        .title = "Wim Dax",
        .width = hub ? 1000 : 800,
        .height = 900,
        .min_width = 560,
        .min_height = 640,
        .focused = hub,
        .panel = !hub,
        .start_scripts = ui::view_start_scripts(label, app->context().config.version),
        .data_dir = place ? place->place.data_dir : std::nullopt,
        .on_page_load =
            [weak = std::weak_ptr<shell::App>(app), label = std::string(label),
             section = std::move(section)](bool finished) {
                const auto app = weak.lock();
                if (finished && app) {
                    emit_detail_navigate(app, label, section);
                }
            },
    };
}

void show_model_hub(const shell::AppHandle& app) {
    if (window_exists(*app, kModelHubWindowLabel)) {
        bring_back(app, kModelHubWindowLabel, kModelHubSection);
        emit_model_hub_visibility(app, true);
        log::debug(kTarget, "Model hub shown");
        return;
    }
    auto created = app->windows().create(
        detail_window_spec(app, kModelHubWindowLabel, std::string(kModelHubSection)));
    if (!created) {
        // No hub on screen, so the main window is not dimmed for one.
        log::error(kTarget, "Failed to create model hub window: {}", created.error());
        return;
    }
    log::debug(kTarget, "Model hub window created");
    emit_model_hub_visibility(app, true);
}

void show_detail_panel(const shell::AppHandle& app, const std::string& section) {
    if (window_exists(*app, kDetailWindowLabel)) {
        bring_back(app, kDetailWindowLabel, section);
        log::debug(kTarget, "Detail view shown for section: {}", section);
        return;
    }
    auto created = app->windows().create(detail_window_spec(app, kDetailWindowLabel, section));
    if (!created) {
        log::error(kTarget, "Failed to create detail view panel: {}", created.error());
        return;
    }
    log::debug(kTarget, "Detail view panel created for section: {}", section);
}

std::shared_ptr<ui::DetailViewRoutingState> routing_state(shell::App& app) {
    return app.try_state<ui::DetailViewRoutingState>();
}

}  // namespace

void register_detail_windows(const shell::AppHandle& app, DetailWindowPlace place) {
    app->manage(std::make_shared<ui::DetailViewRoutingState>());
    app->manage(std::make_shared<DetailWindowPlaceState>(DetailWindowPlaceState{std::move(place)}));
}

void show_detail_window(const shell::AppHandle& app, const std::string& section) {
    if (const auto state = routing_state(*app)) {
        state->set_target_section(section);
    }
    auto posted = app->run_on_main_thread([weak = std::weak_ptr<shell::App>(app), section] {
        const auto app = weak.lock();
        if (!app) {
            return;
        }
        if (section == kModelHubSection) {
            show_model_hub(app);
        } else {
            show_detail_panel(app, section);
        }
    });
    if (!posted) {
        log::error(kTarget, "Failed to show the detail window for section '{}': {}", section,
                   posted.error());
    }
}

void emit_detail_navigate(const shell::AppHandle& app, std::string_view label,
                          std::string_view section) {
    if (auto sent = app->events().emit_to(label, "detail-navigate", section); !sent) {
        log::error(kTarget, "Failed to emit detail-navigate for section '{}': {}", section,
                   sent.error());
    }
}

void emit_model_hub_visibility(const shell::AppHandle& app, bool visible) {
    if (auto sent = app->events().emit_to(ui::kMainWindowLabel, "model-hub-visibility", visible);
        !sent) {
        log::error(kTarget, "Failed to emit model-hub-visibility: {}", sent.error());
    }
}

bool hide_detail_window_on_close(const shell::AppHandle& app, shell::WindowEvent& event) {
    if (event.label != kDetailWindowLabel && event.label != kModelHubWindowLabel) {
        return false;
    }
    event.close_prevented = true;
    (void)app->windows().hide(event.label);
    if (event.label == kModelHubWindowLabel) {
        emit_model_hub_visibility(app, false);
    }
    return true;
}

void on_detail_window_focus_lost(const shell::AppHandle& app, std::string_view label) {
    if (label != kModelHubWindowLabel) {
        return;
    }
    const auto state = routing_state(*app);
    if (state && state->model_hub_native_dialog_active()) {
        return;
    }
    (void)app->windows().hide(label);
    emit_model_hub_visibility(app, false);
}

std::expected<void, std::string> register_detail_view_commands(
    const shell::AppHandle& app, platform::CommandDispatcher& dispatcher) {
    const std::weak_ptr<shell::App> weak = app;
    const auto state = routing_state(*app);
    if (!state) {
        return std::unexpected(std::string("The detail view's routing state is not registered."));
    }
    command_frame::settings_frame::CommandTable table;
    table.push_back(
        one_argument<declared::show_detail_view, std::string>([weak](std::string section) {
            if (const auto app = weak.lock()) {
                show_detail_window(app, section);
            }
            return std::expected<void, std::string>{};
        }));
    table.push_back(no_argument<declared::get_detail_target_section>([state] {
        const auto section = state->target_section();
        return std::expected<nlohmann::json, std::string>(section ? nlohmann::json(*section)
                                                                  : nlohmann::json(nullptr));
    }));
    table.push_back(
        one_argument<declared::set_model_hub_native_dialog_active, bool>([state](bool active) {
            state->set_model_hub_native_dialog_active(active);
            return std::expected<void, std::string>{};
        }));
    return command_frame::settings_frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::app
