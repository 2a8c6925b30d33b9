/*
 * Searches the settings' own provider list and returns a pointer into it, so an edit through the
 * pointer changes the settings; the pointer holds only until the list is resized or destroyed.
 */
#include "command_frame/settings_frame/provider_lookup.h"

#include <algorithm>

#include <fmt/core.h>

#include "settings/field/post_process_providers.h"

namespace wim_dax::command_frame::settings_frame {

settings::PostProcessProvider* find_post_process_provider(settings::AppSettings& settings,
                                                          std::string_view id) {
    const auto found = std::ranges::find(settings::field::post_process_providers(settings), id,
                                         &settings::PostProcessProvider::id);
    return found == settings::field::post_process_providers(settings).end() ? nullptr : &*found;
}

const settings::PostProcessProvider* find_post_process_provider(
    const settings::AppSettings& settings, std::string_view id) {
    // One search serves both overloads: it writes nothing through the cast, and the pointer turns
    // const again on return.
    return find_post_process_provider(const_cast<settings::AppSettings&>(settings), id);
}

std::string provider_not_found(std::string_view id) {
    return fmt::format("Provider '{}' not found", id);
}

}  // namespace wim_dax::command_frame::settings_frame
