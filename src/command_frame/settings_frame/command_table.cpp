/*
 * Derives an argument's wire key from a declaration's text and hands a table of named handlers to
 * the dispatcher in order.
 */
#include "command_frame/settings_frame/command_table.h"

#include <algorithm>

#include "settings/variant_names.h"

namespace wim_dax::command_frame::settings_frame {

std::string wire_key(std::string_view arguments, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const auto next = arguments.find("; ");
        arguments =
            next == std::string_view::npos ? std::string_view{} : arguments.substr(next + 2);
    }
    // Without a separator or a colon both searches give npos, so a last bare name such as "id" is
    // taken whole.
    const auto name = arguments.substr(0, std::min(arguments.find("; "), arguments.find(':')));
    // The declared names begin with a lowercase letter.
    auto key = settings::camel_case_of_stored_name(name);
    if (!key.empty()) {
        // Holds for an uppercase ASCII letter: F becomes f.
        key.front() = static_cast<char>(key.front() - 'A' + 'a');
    }
    return key;
}

std::expected<void, std::string> add_commands(platform::CommandDispatcher& dispatcher,
                                              CommandTable table) {
    // Entries added before a refused one stay registered.
    for (auto& [name, handler] : table) {
        if (auto added = dispatcher.add(name, std::move(handler)); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace wim_dax::command_frame::settings_frame
