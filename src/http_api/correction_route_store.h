#pragma once

// What the correction routes ask of the stored corrections. The application registers the
// correction tracker's store behind it; each operation reports an error as its message.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace wim_dax::http_api {

class CorrectionRouteStore {
public:
    virtual ~CorrectionRouteStore() = default;

    virtual std::expected<void, std::string> set_correction_disabled_apps(
        std::int64_t id, const std::vector<std::string>& bundle_ids) = 0;
    virtual std::expected<void, std::string> toggle_correction(std::int64_t id, bool active) = 0;
    virtual std::expected<void, std::string> update_correction(std::int64_t id,
                                                               const std::string& original,
                                                               const std::string& corrected) = 0;
    // Stores the pair as an approved manual correction, or approves the stored pair again.
    virtual std::expected<void, std::string> add_manual_correction(const std::string& original,
                                                                   const std::string& corrected,
                                                                   bool exact_only) = 0;
    // Every correction as a compact JSON array of the tracker's records, most recent first.
    virtual std::expected<std::string, std::string> get_corrections() = 0;
};

}  // namespace wim_dax::http_api
