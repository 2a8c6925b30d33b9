#include "history/unfinished_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "audio_toolkit/pcm16_wav_stream.h"
#include "audio_toolkit/wav_header.h"
#include "history/file_ops.h"
#include "history/local_time.h"
#include "history/recording_file.h"
#include "history/titles.h"
#include "platform/log/log.h"
#include "platform/sqlite/transaction.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::managers::history";
constexpr int kMaxNameAttempts = 10000;

std::expected<std::string, std::string> free_recording_name(const std::filesystem::path& folder,
                                                            std::int64_t timestamp) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = recording_name(timestamp, attempt);
        std::error_code ec;
        if (std::filesystem::symlink_status(folder / name, ec).type() ==
            std::filesystem::file_type::not_found) {
            return name;
        }
    }
    return std::unexpected(
        fmt::format("Every recording name for the time {} is already taken.", timestamp));
}

// The time the file was last written: when the dictation ended, or the application did.
std::int64_t last_written(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_mtime)
                                              : now_seconds();
}

bool holds_no_audio(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return !ec && size <= audio_toolkit::kWavHeaderBytes;
}

void recover_one(const HistoryManager& manager, const std::filesystem::path& file,
                 std::size_t& stored) {
    const std::int64_t timestamp = last_written(file);
    if (holds_no_audio(file)) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return;
    }
    const auto repaired = audio_toolkit::repair_torn_pcm16_wav(file);
    if (!repaired) {
        log::warn(kLogTarget, "Left the unfinished recording \"{}\" as it is: {}", file.string(),
                  repaired.error());
        return;
    }
    const std::optional<std::int64_t> duration =
        repaired->sample_rate == 0 ? std::nullopt
                                   : std::optional(static_cast<std::int64_t>(
                                         repaired->samples * 1000 / repaired->sample_rate));
    auto id = manager.store_unfinished_recording(file, timestamp, duration);
    if (!id) {
        log::warn(kLogTarget, "Failed to store the unfinished recording \"{}\": {}", file.string(),
                  id.error());
        return;
    }
    ++stored;
    log::info(kLogTarget, "Stored an unfinished dictation's recording as history entry {}", *id);
}

}  // namespace

std::expected<std::int64_t, std::string> HistoryManager::store_unfinished_recording(
    const std::filesystem::path& file, std::int64_t timestamp,
    std::optional<std::int64_t> duration_ms) const {
    auto name = free_recording_name(recordings_dir_, timestamp);
    if (!name) {
        return std::unexpected(name.error());
    }
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    const HistorySaveRequest request{.duration_ms = duration_ms};
    const auto display =
        generate_display_title(std::nullopt, std::nullopt, "", duration_ms, timestamp);
    auto transaction = sqlite::Transaction::begin(*connection);
    if (!transaction) {
        return std::unexpected(transaction.error().message);
    }
    auto id = insert_entry(*connection, request, timestamp, *name, display);
    if (!id) {
        return id;
    }
    auto marked = connection->execute(
        "UPDATE transcription_history SET transcription_status = ?1 "
        "WHERE id = ?2",
        {to_word(TranscriptionStatus::Unfinished), *id});
    if (!marked) {
        return std::unexpected(marked.error().message);
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error().message);
    }
    // A crash before the move leaves a row whose recording is missing, which reading removes,
    // and the file, which the next start stores again.
    if (auto moved = rename_no_replace(file, recordings_dir_ / *name); !moved) {
        (void)connection->execute("DELETE FROM transcription_history WHERE id = ?1", {*id});
        return std::unexpected(os_error_text(moved.error()));
    }
    if (auto cleaned = cleanup_old_entries(); !cleaned) {
        return std::unexpected(cleaned.error());
    }
    announce_history_updated("Failed to emit history-updated event");
    return *id;
}

std::size_t recover_unfinished_recordings(const HistoryManager& manager) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(manager.unfinished_dir(), ec)) {
        if (entry.path().extension() == ".wav" && entry.is_regular_file(ec)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::size_t stored = 0;
    for (const auto& file : files) {
        recover_one(manager, file, stored);
    }
    return stored;
}

}  // namespace wim_dax::history
