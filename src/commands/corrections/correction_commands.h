#pragma once

// The pages' commands over the stored corrections: listing, editing, switching, restricting,
// deleting, adding, exporting and importing. Every change tells the pages with
// `corrections-updated`; a failure tells nothing.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "correction_tracker/correction_store.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::commands::corrections {

inline constexpr std::string_view kStoreUnavailable = "Corrections are not available yet.";

struct CorrectionCommandServices {
    std::shared_ptr<const correction_tracker::CorrectionStore> store;  // none: not opened
    platform::EventSink* events = nullptr;
};

using Services = CorrectionCommandServices;

std::expected<nlohmann::ordered_json, std::string> get_corrections(const Services& s);
std::expected<void, std::string> delete_correction(const Services& s, std::int64_t id);
std::expected<void, std::string> update_correction(const Services& s, std::int64_t id,
                                                   const std::string& original,
                                                   const std::string& corrected);
std::expected<void, std::string> toggle_correction(const Services& s, std::int64_t id, bool active);
std::expected<void, std::string> set_correction_disabled_apps(
    const Services& s, std::int64_t id, const std::vector<std::string>& bundle_ids);
std::expected<void, std::string> clear_all_corrections(const Services& s);
std::expected<std::string, std::string> export_corrections(const Services& s);
std::expected<std::size_t, std::string> import_corrections(const Services& s,
                                                           const std::string& json);
std::expected<void, std::string> add_manual_correction(const Services& s,
                                                       const std::string& original,
                                                       const std::string& corrected,
                                                       bool exact_only);
// False, and nothing stored, for a pair that is blank, unchanged or no plausible repair.
std::expected<bool, std::string> add_transcript_word_correction(const Services& s,
                                                                const std::string& original,
                                                                const std::string& corrected);

// The eleven commands under their names; the first name taken already ends the registration.
std::expected<void, std::string> register_correction_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const Services> services);

}  // namespace wim_dax::commands::corrections
