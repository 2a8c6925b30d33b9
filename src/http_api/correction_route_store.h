#pragma once

// What the correction routes ask of the stored corrections. The application registers the
// correction tracker's store behind it; each operation reports an error as its message.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/file_access/file_source.h"

namespace wim_dax::http_api {

// What an import stored, and what it had to leave out.
struct CorrectionImportCounts {
    std::size_t imported = 0;
    std::size_t skipped = 0;
};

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
    // A row that is not there is no error.
    virtual std::expected<void, std::string> delete_correction(std::int64_t id) = 0;
    // Every correction in the export form, indented by two spaces.
    virtual std::expected<std::string, std::string> export_corrections() = 0;
    // Entries of an export text stored as approved imported corrections.
    virtual std::expected<std::size_t, std::string> import_corrections(const std::string& json) = 0;
    // The pairs of a dictionary file of the user's, read through the descriptor its check
    // opened.
    virtual std::expected<CorrectionImportCounts, std::string> import_dictionary_file(
        const file_access::FileSource& file) = 0;
    // Every correction as a compact JSON array of the tracker's records, most recent first.
    virtual std::expected<std::string, std::string> get_corrections() = 0;
};

}  // namespace wim_dax::http_api
