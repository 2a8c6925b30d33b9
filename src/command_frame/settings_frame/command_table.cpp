#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::command_frame::settings_frame {

std::expected<void, std::string> add_commands(platform::CommandDispatcher& dispatcher,
                                              CommandTable table) {
    for (auto& [name, handler] : table) {
        if (auto added = dispatcher.add(name, std::move(handler)); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::command_frame::settings_frame
