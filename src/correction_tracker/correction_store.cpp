#include "correction_tracker/correction_store.h"

namespace wim_dax::correction_tracker {

std::expected<std::shared_ptr<CorrectionStore>, std::string> CorrectionStore::open(
    const std::filesystem::path& data_dir) {
    auto path = data_dir / kCorrectionsFile;
    auto connection = sqlite::Connection::open(path);
    if (!connection)
        return std::unexpected(connection.error().message);
    return std::shared_ptr<CorrectionStore>(
        new CorrectionStore(std::move(path), std::move(*connection)));
}

std::vector<settings::DictionaryEntry> load_active_corrections(
    const settings::AppSettings& settings, const CorrectionStore&,
    const std::optional<std::string>&) {
    return settings.personal_dictionary;
}

}  // namespace wim_dax::correction_tracker
