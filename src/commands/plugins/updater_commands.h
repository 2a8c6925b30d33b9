#pragma once

// plugin:updater|check, download, install and download_and_install. A download reports on the
// channel the page named: {"event": "Started", "data": {"contentLength"}}, then "Progress"
// with {"chunkLength"} per chunk, then "Finished".

#include <memory>
#include <string>

#include "command_frame/settings_frame/command_table.h"
#include "platform/updater/updater.h"

namespace wim_dax::commands::plugins {

void add_updater_commands(command_frame::settings_frame::CommandTable& table,
                          std::shared_ptr<updater::Updater> updater, std::string current_version);

}  // namespace wim_dax::commands::plugins
