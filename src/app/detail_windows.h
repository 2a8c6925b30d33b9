#pragma once

// The detail view (a floating panel showing one section) and the model hub (an ordinary
// window): each made once on the detail page and afterwards only hidden and shown, told its
// section through `detail-navigate`, and the hub's visibility announced to the main window.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

inline constexpr std::string_view kDetailViewLogTarget = "wim_dax::detail_view";
inline constexpr std::string_view kDetailPagePath = "/src/detail/index.html";
inline constexpr std::string_view kModelHubSection = "model-hub";

// Where both windows load their page and keep their web data.
struct DetailWindowPlace {
    std::string page_url;
    std::optional<std::filesystem::path> data_dir;
};

// Registers the routing state and the windows' place.
void register_detail_windows(const shell::AppHandle& app, DetailWindowPlace place);

// Any thread: stores the section, then shows (or makes) the window on the main thread.
void show_detail_window(const shell::AppHandle& app, const std::string& section);

void emit_detail_navigate(const shell::AppHandle& app, std::string_view label,
                          std::string_view section);
void emit_model_hub_visibility(const shell::AppHandle& app, bool visible);

// Main thread: a close of either window hides it instead; false for another window.
bool hide_detail_window_on_close(const shell::AppHandle& app, shell::WindowEvent& event);
// Main thread: the hub hides on losing the focus unless it has a native dialog open.
void on_detail_window_focus_lost(const shell::AppHandle& app, std::string_view label);

// show_detail_view, get_detail_target_section and set_model_hub_native_dialog_active.
std::expected<void, std::string> register_detail_view_commands(
    const shell::AppHandle& app, platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
