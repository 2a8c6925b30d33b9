#pragma once

// How dictated text is translated and refined: translation switches, routes, layout and
// providers; post-processing on or off with its mode, cleanup level and strength; the
// refinement provider with its base URL and model; local privacy mode and the refinement flags.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "shortcut/app_handle.h"

namespace wim_dax::commands::refinement_settings {

// The settings, the windows and the two keyboard back ends come with the shortcuts' handle.
struct RefinementServices {
    shortcut::AppHandle& app;
};

using Result = std::expected<void, std::string>;
using Services = RefinementServices;
using ModelIds = std::map<std::string, std::string>;

Result change_translate_to_english_setting(const Services& services, bool enabled);
Result change_translation_route_preference_setting(const Services& services,
                                                   const std::string& route);
Result change_translation_bilingual_layout_setting(const Services& services,
                                                   const std::string& layout);
Result change_translation_destination_mode_setting(const Services& services,
                                                   const std::string& mode);
Result set_translation_provider(const Services& services, const std::string& provider_id);
Result change_translation_model_setting(const Services& services, const std::string& provider_id,
                                        const std::string& model);
// Replaces the whole map; every key must name a provider.
Result change_translation_model_ids_setting(const Services& services, const ModelIds& model_ids);

// Also registers (on) or removes (off) the two refinement bindings on the active back end.
Result change_post_process_enabled_setting(const Services& services, bool enabled);
Result change_post_process_mode_setting(const Services& services, const std::string& mode);
// Sets the level with the mode and strength that go with it.
Result change_post_process_cleanup_level_setting(const Services& services,
                                                 const std::string& level);
// 3 and above are stored as 2.
Result change_max_rewrite_strength_setting(const Services& services, std::uint8_t strength);
Result set_post_process_provider(const Services& services, const std::string& provider_id);
// Only `custom` takes a base URL; under local privacy mode it must be a loopback URL.
Result change_post_process_base_url_setting(const Services& services,
                                            const std::string& provider_id,
                                            const std::string& base_url);
Result change_post_process_model_setting(const Services& services, const std::string& provider_id,
                                         const std::string& model);
Result change_local_privacy_mode_setting(const Services& services, bool enabled);

Result change_adaptive_selection_rewrite_enabled_setting(const Services& services, bool enabled);
Result change_cloud_selection_rewrite_allowed_setting(const Services& services, bool allowed);
Result change_experimental_enabled_setting(const Services& services, bool enabled);
Result change_show_preview_before_paste_setting(const Services& services, bool enabled);
Result change_fallback_to_raw_on_failure_setting(const Services& services, bool enabled);
// None: no override.
Result change_write_rules_enabled_setting(const Services& services, std::optional<bool> enabled);

// The commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_refinement_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services);

}  // namespace wim_dax::commands::refinement_settings
