/*
 * Takes one queued recording through to a transcript written beside it. process_watch_folder_job
 * waits for a processing slot, reports the start, and lets transcribe_beside do the work: check
 * the host, wait until the file stops changing, check the path again, transcribe, write, and
 * delete the source if asked. The first failing step ends that work and its text goes into the
 * failed event. On success or failure the job then gives back its slot, notes the file as handled
 * and takes it off the pending set, in that order.
 */
#include "file_transcription/watch_folder_job.h"

#include <chrono>
#include <thread>

#include <fmt/core.h>

#include "file_transcription/media_paths.h"
#include "file_transcription/watch_folder_manager.h"
#include "file_transcription/watched_recording.h"
#include "history/subtitles.h"
#include "platform/log/log.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/system_error.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using settings::WatchFolderOutputFormat;

constexpr std::string_view kLogTarget = "watch_folders";
constexpr auto kStabilityPoll = std::chrono::milliseconds(500);
constexpr int kStabilityLimitSeconds = 30;

std::string error_text(const std::error_code& ec) {
    return posix::os_error_text(ec.value());
}

// Subtitles are built from the timed segments, plain text from the whole text.
std::string contents_for(WatchFolderOutputFormat format,
                         const history::TranscriptionFileResult& result) {
    switch (format) {
        case WatchFolderOutputFormat::Srt:
            return history::subtitles::render_srt(result.segments);
        case WatchFolderOutputFormat::Vtt:
            return history::subtitles::render_vtt(result.segments);
        case WatchFolderOutputFormat::Text:
            break;
    }
    return result.text;
}

// The steps after the permit; the text of the first failure.
std::expected<std::string, std::string> transcribe_beside(WatchFolderManager& manager,
                                                          const settings::WatchFolderConfig& config,
                                                          const fs::path& source,
                                                          const std::string& source_text) {
    if (auto managed = manager.host().check_managed_state(); !managed) {
        return std::unexpected(managed.error());
    }
    // A recording may still be on its way into the folder; reading it before its size and time
    // settle could give a transcript of only a part.
    if (auto stable = wait_for_stable_file(source); !stable) {
        return std::unexpected(stable.error());
    }
    // What stands at the name now is read: it may have become a link since it was queued.
    if (const auto reason = passed_over_reason(config.path, source)) {
        return std::unexpected(*reason);
    }
    auto result = manager.host().transcribe_file(source.string());
    if (!result) {
        return std::unexpected(result.error());
    }
    const fs::path output = transcript_path(source, config.output_format);
    // Never more open than the recording it tells.
    const mode_t mode = posix::permission_bits_of(source, 0600) & 0644;
    // The mode is the recording's masked with 0644: 0664 gives 0644, 0600 stays 0600. The source
    // has not been deleted yet, so a failed write leaves the recording in place.
    if (auto written =
            posix::replace_file(output, contents_for(config.output_format, *result), mode);
        !written) {
        return std::unexpected(
            fmt::format("failed to write {}: {}", output.string(), written.error()));
    }
    if (!config.delete_after) {
        return output.string();
    }
    // An empty transcript may mean the recording was not heard: it is kept then.
    if (text::trim_ascii(result->text).empty()) {
        log::warn(kLogTarget, "watch-folders: kept '{}' because its transcript is empty",
                  source_text);
        return output.string();
    }
    std::error_code ec;
    // remove returns false without an error when the file was not there, hence the two cases in
    // the message.
    if (!fs::remove(source, ec) || ec) {
        log::warn(kLogTarget, "watch-folders: transcribed but could not delete '{}': {}",
                  source_text, ec ? error_text(ec) : std::string("the file was already gone"));
    }
    return output.string();
}

void report_watch_folder_failure(WatchFolderManager& manager, const std::string& folder_id,
                                 const std::string& source_text, const std::string& message) {
    log::warn(kLogTarget, "watch-folders: '{}' failed: {}", source_text, message);
    manager.emit_watch_folder_progress({.folder_id = folder_id,
                                        .source_path = source_text,
                                        .stage = WatchFolderStage::Failed,
                                        .message = message});
}

}  // namespace

// The filesystem calls take an error code, so a file that vanishes midway gives an error text and
// not an exception.
std::expected<MediaFileState, std::string> inspect_media_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) {
        return std::unexpected(
            fmt::format("failed to inspect '{}': {}", path.string(), error_text(ec)));
    }
    if (!fs::is_regular_file(status)) {
        return std::unexpected(fmt::format("'{}' is not a file", path.string()));
    }
    MediaFileState state{.size = fs::file_size(path, ec)};
    if (ec) {
        return std::unexpected(
            fmt::format("failed to inspect '{}': {}", path.string(), error_text(ec)));
    }
    // A time that cannot be read leaves modified empty and is not an error; then only the size
    // tells two states apart.
    if (const auto modified = fs::last_write_time(path, ec); !ec) {
        state.modified = modified;
    }
    return state;
}

// Polls until the state equals the previous one three times running; each change starts the count
// again. An error in a poll, such as the file vanishing, ends the wait at once.
std::expected<void, std::string> wait_for_stable_file(const fs::path& path) {
    const auto start = std::chrono::steady_clock::now();
    auto previous = inspect_media_file(path);
    if (!previous) {
        return std::unexpected(previous.error());
    }
    int unchanged = 0;
    while (true) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        // Elapsed time is cut to whole seconds, so this trips once 30 have passed; it is tested
        // before the sleep, so the last poll can end slightly later.
        if (elapsed.count() > kStabilityLimitSeconds - 1) {
            return std::unexpected(fmt::format("file did not become stable within {} seconds",
                                               kStabilityLimitSeconds));
        }
        std::this_thread::sleep_for(kStabilityPoll);
        auto current = inspect_media_file(path);
        if (!current) {
            return std::unexpected(current.error());
        }
        if (*current != *previous) {
            previous = std::move(current);
            unchanged = 0;
            continue;
        }
        // Two equal polls raise the counter from 0 to 2 and the third returns here, so even a
        // finished file waits about 1.5 seconds.
        if (unchanged == 2) {
            return {};
        }
        ++unchanged;
    }
}

void process_watch_folder_job(const std::shared_ptr<WatchFolderManager>& manager,
                              const settings::WatchFolderConfig& config, const fs::path& source) {
    // Without a slot no work is done and no event is sent, but the path must leave the pending set
    // or it could not be queued again.
    if (auto permit = manager->processing_slots().acquire(); !permit) {
        log::warn(kLogTarget, "watch-folders: processing semaphore closed: {}", permit.error());
        manager->finish_pending(source);
        return;
    }
    // Used for events and log lines, since a POSIX file name need not be valid UTF-8; the file
    // itself is still reached by its real path.
    const std::string source_text = text::utf8_lossy(source.string());
    manager->emit_watch_folder_progress(
        {.folder_id = config.id, .source_path = source_text, .stage = WatchFolderStage::Started});
    log::debug(kLogTarget, "watch-folders: transcribing '{}'", source_text);
    // Exceptions are caught here and made into a failure, so the slot and the pending entry below
    // are given back in that case too.
    auto outcome = [&]() -> std::expected<std::string, std::string> {
        try {
            return transcribe_beside(*manager, config, source, source_text);
        } catch (const std::exception& error) {
            return std::unexpected(fmt::format("Task join error: {}", error.what()));
        }
    }();
    if (outcome) {
        manager->emit_watch_folder_progress({.folder_id = config.id,
                                             .source_path = source_text,
                                             .stage = WatchFolderStage::Completed,
                                             .message = *outcome});
    } else {
        report_watch_folder_failure(*manager, config.id, source_text, outcome.error());
    }
    manager->processing_slots().release();
    // Noted while still pending, so there is no gap in which the path is neither pending nor
    // handled. Failed files are noted too, so a later scan skips them until they change.
    manager->remember_handled(source);
    manager->finish_pending(source);
}

}  // namespace wim_dax::file_transcription
