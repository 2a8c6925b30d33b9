#include "history/entry_deletion.h"

#include "platform/log/log.h"

namespace wim_dax::history {
namespace {
constexpr std::string_view kLogTarget = "wim_dax::managers::history";
}  // namespace

std::expected<void, std::string> delete_history_entry(const HistoryManager& manager,
                                                      std::int64_t id) {
    auto file_name =
        manager.select_text("SELECT file_name FROM transcription_history WHERE id = ?1", id);
    if (!file_name) {
        return std::unexpected(file_name.error());
    }
    // Without a row the delete still runs; an empty name stands for no recording.
    auto deleted = manager.delete_entries_and_files({{id, file_name->value_or("")}});
    if (!deleted) {
        return std::unexpected(deleted.error());
    }
    log::debug(kLogTarget, "Deleted history entry with id: {}", id);
    manager.announce_history_updated("Failed to emit history-updated event");
    return {};
}

}  // namespace wim_dax::history
