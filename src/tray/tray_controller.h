#pragma once

// The tray of the running application: its state, icon and translated menu, its visibility,
// and what each menu item does. Every operation works without a tray too: the state is kept
// and the rest only logs that there is no tray.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_layers.h"
#include "platform/shell/app.h"
#include "platform/tray/tray_host.h"
#include "tray/tray_icon.h"
#include "tray/tray_state.h"

namespace wim_dax::tray {

struct TrayParts {
    // Settings, events, the coordinator, meetings, history, the clipboard and the transcription
    // are looked up in the application's shared state on every use.
    std::weak_ptr<shell::App> app;
    std::shared_ptr<platform::tray::TrayHost> host;  // none: the application runs without a tray
    ResourceResolver resolve_resource;
    std::function<bool()> is_light_appearance;  // none: not light
    std::function<void()> cancel_current_operation;
    std::function<void()> show_main_window;
    std::function<void()> request_meeting_stop;
    std::function<void()> speak_selection;  // starts the task and returns at once
};

class TrayController final : public actions::dictation::Tray {
public:
    explicit TrayController(TrayParts parts);

    void update_tray_icon(TrayIconState state) override;
    // `language` none: the settings' `app_language`.
    void update_tray_menu(TrayIconState state, std::optional<std::string> language);
    void set_tray_visibility(bool visible);
    std::optional<std::filesystem::path> resolve_tray_icon_image(bool light,
                                                                 TrayIconState state) const;
    void handle_tray_menu_event(std::string_view item_id);

private:
    void navigate(const shell::AppHandle& app, std::string_view page);
    void copy_last_transcript(const shell::AppHandle& app);
    void unload_model(const shell::AppHandle& app);
    void start_recording(const shell::AppHandle& app);
    void check_updates(const shell::AppHandle& app);

    TrayParts parts_;
};

// The setting commands of the tray. The tray follows the change even when it could not be
// saved; the answer then says so.
std::expected<void, std::string> change_show_tray_icon_setting(const shell::AppHandle& app,
                                                               TrayController& tray, bool enabled);
std::expected<void, std::string> change_app_language_setting(const shell::AppHandle& app,
                                                             TrayController& tray,
                                                             const std::string& language);

}  // namespace wim_dax::tray
