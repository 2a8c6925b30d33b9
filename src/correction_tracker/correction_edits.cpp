// The single-statement changes the pages make to stored rows.

#include "correction_tracker/correction_store.h"
#include "platform/text/trim.h"

namespace wim_dax::correction_tracker {

std::expected<void, std::string> CorrectionStore::delete_correction(std::int64_t id) const {
    return execute("DELETE FROM auto_corrections WHERE id = ?1", {id});
}

std::expected<void, std::string> CorrectionStore::update_correction(
    std::int64_t id, std::string_view original, std::string_view corrected) const {
    const std::string_view from = text::trim(original);
    const std::string_view to = text::trim(corrected);
    if (from.empty() || to.empty()) {
        return std::unexpected(std::string(kEmptyTextsError));
    }
    // No conflict clause: the table's REPLACE rule removes another row holding the new pair.
    return execute("UPDATE auto_corrections SET original = ?1, corrected = ?2 WHERE id = ?3",
                   {from, to, id});
}

std::expected<void, std::string> CorrectionStore::toggle_correction(std::int64_t id,
                                                                    bool active) const {
    return execute("UPDATE auto_corrections SET is_active = ?1 WHERE id = ?2",
                   {std::int64_t{active ? 1 : 0}, id});
}

std::expected<void, std::string> CorrectionStore::set_correction_disabled_apps(
    std::int64_t id, const std::vector<std::string>& bundle_ids) const {
    const std::string text = disabled_bundle_ids_text(normalize_bundle_ids(bundle_ids));
    return execute("UPDATE auto_corrections SET disabled_bundle_ids = ?1 WHERE id = ?2",
                   {std::string_view(text), id});
}

std::expected<void, std::string> CorrectionStore::clear_all_corrections() const {
    return execute("DELETE FROM auto_corrections", {});
}

}  // namespace wim_dax::correction_tracker
