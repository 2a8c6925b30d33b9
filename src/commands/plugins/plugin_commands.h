#pragma once

// The shell's plugin commands that the pages call by their run-time names
// ("plugin:dialog|open", ...), over the plugin services of the running application.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/dialogs/dialogs.h"
#include "platform/file_access/file_access.h"
#include "platform/opener/opener.h"
#include "platform/process_control/process_control.h"
#include "platform/updater/updater.h"

namespace wim_dax::commands::plugins {

// Moves the calling window with the pointer.
class WindowDragging {
public:
    virtual ~WindowDragging() = default;
    virtual std::expected<void, std::string> start_dragging(std::string_view window) = 0;
};

struct PluginServices {
    std::string app_name;
    std::string app_version;
    std::shared_ptr<dialogs::Dialogs> dialogs;
    std::shared_ptr<opener::Opener> opener;
    std::vector<std::string> url_scope;  // the addresses pages may open ("https://*")
    std::shared_ptr<process_control::ProcessControl> process;
    std::shared_ptr<file_access::FileAccess> files;
    std::shared_ptr<WindowDragging> windows;
    std::shared_ptr<updater::Updater> updater;
};

// Whether a pattern of the scope admits `url` ("*" matches any run of characters).
bool url_in_scope(std::string_view url, const std::vector<std::string>& scope);
// A mailto: address with only its recipients, subject and body: a mail client would take an
// attachment (`attach=`, `attachment=`) or other headers from the page's address.
std::string mail_address_without_extras(std::string_view url);

std::expected<void, std::string> register_plugin_commands(platform::CommandDispatcher& dispatcher,
                                                          PluginServices services);

}  // namespace wim_dax::commands::plugins
