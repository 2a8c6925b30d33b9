/*
 * Fills a document's audio cache ahead of reading, and reports how full it is. Preparation holds
 * the rate to its range, then on a speech command ensures each non-blank unit, gathers those
 * without a word file and aligns them in one batch. The status query applies the same checks and
 * resolves entries from the same inputs, but only looks for files and does not queue a command.
 * Both measure the folder last and return the first error they meet.
 */
#include "tts/reader_audio/reader_audio_preparation.h"

#include <sys/stat.h>

#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "reader/reader_files.h"
#include "tts/reader_audio/reader_audio_limits.h"
#include "tts/reader_audio/reader_word_alignment.h"
#include "tts/reader_audio/reader_word_timings.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// The views borrow the units' text, so they are good only while the units stay unchanged. Blank
// units count towards the limits, since they are skipped only later.
std::expected<void, std::string> check_units(const std::vector<ReaderAudioCacheUnit>& units) {
    std::vector<std::string_view> texts;
    texts.reserve(units.size());
    for (const auto& unit : units) {
        texts.push_back(unit.text);
    }
    return check_reader_synthesis_limits(texts);
}

// Used by both preparation and status so that their totals agree: units "One", "  " and "Two" give
// a total of 2 in each.
bool is_blank(const ReaderAudioCacheUnit& unit) {
    return text::trim(unit.text).empty();
}

}  // namespace

std::expected<std::uint64_t, std::string> reader_audio_cache_bytes(std::string_view document_id) {
    const auto folder = reader_audio_cache_dir(document_id);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    std::error_code error;
    // A folder that was never created, or that cannot be examined, counts as empty.
    if (!fs::is_directory(*folder, error)) {
        return 0;
    }
    fs::directory_iterator entries(*folder, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to read Reader audio cache '{}': {}",
                                           folder->string(), error.message()));
    }
    std::uint64_t total = 0;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            return std::unexpected("Failed to read Reader audio cache entry: " + error.message());
        }
        if (!reader::names_regular_file(entries->path())) {
            continue;
        }
        // The entry's own size: a link counts as itself, not as what it points to.
        struct stat own {};
        // An entry that cannot be measured, for example because it vanished after being listed,
        // adds 0 and does not fail the sum.
        const std::uint64_t add = ::lstat(entries->path().c_str(), &own) == 0
                                      ? static_cast<std::uint64_t>(own.st_size)
                                      : 0;
        // Compares against the room left before adding, so the sum stops at the maximum instead of
        // wrapping: with 10 left and 25 to add, the total becomes the maximum.
        total = add > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + add;
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop without
    // another pass through its body, so the error has to be looked at here.
    if (error) {
        return std::unexpected("Failed to read Reader audio cache entry: " + error.message());
    }
    return total;
}

std::expected<ReaderAudioCachePrepareResult, std::string> prepare_reader_audio_cache(
    const ReaderAudioServices& services, ReaderDocumentAudioRequest request) {
    auto rate = clamp_reader_playback_rate(request.playback_rate);
    if (!rate) {
        return std::unexpected(std::move(rate.error()));
    }
    // The job uses this field as it stands, so the held value must replace the caller's before the
    // request is moved: 3.0 goes on as 2.0.
    request.playback_rate = *rate;
    return run_tts_command<ReaderAudioCachePrepareResult>(
        "tts-command-reader-cache-prepare", [&services, request = std::move(request)] {
            return build_reader_audio_cache(services, request);
        });
}

std::expected<ReaderAudioCachePrepareResult, std::string> build_reader_audio_cache(
    const ReaderAudioServices& services, const ReaderDocumentAudioRequest& request) {
    // Runs before any rendering, so an oversized document costs no synthesis.
    if (auto limits = check_units(request.units); !limits) {
        return std::unexpected(std::move(limits.error()));
    }
    const auto settings = settings_copy(services.manager->app());
    ReaderAudioCachePrepareResult result;
    std::vector<PendingAlignment> pending;
    for (const auto& unit : request.units) {
        if (is_blank(unit)) {
            continue;
        }
        ++result.total_count;
        auto ensured = ensure_reader_audio_unit(*settings, *services.renderer, request.document_id,
                                                unit, request.language, request.playback_rate);
        // One failed unit ends the whole preparation and the counts so far are dropped.
        if (!ensured) {
            return std::unexpected(std::move(ensured.error()));
        }
        // The conditional picks which counter to raise, so after a full run reused plus generated
        // equals the total.
        ++(ensured->cache_hit ? result.reused_count : result.generated_count);
        // Asked for cached units too, so audio rendered earlier but never aligned gets its turn
        // now. The path and the trimmed text are what the aligner receives.
        if (!reader::names_regular_file(reader_word_file_path(ensured->wav))) {
            pending.push_back({ensured->wav, std::string(text::trim(unit.text))});
        }
    }
    // No result is read from the alignment, so the counts say nothing about whether it worked.
    if (!pending.empty()) {
        align_reader_audio_units(pending, request.language, services.options.aligner_base_limit);
    }
    // Measured after rendering and alignment so that files these steps put in the folder are
    // included.
    auto bytes = reader_audio_cache_bytes(request.document_id);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    result.cache_bytes = *bytes;
    return result;
}

std::expected<ReaderAudioCacheStatus, std::string> get_reader_audio_cache_status(
    const ReaderAudioServices& services, ReaderDocumentAudioRequest request) {
    auto rate = clamp_reader_playback_rate(request.playback_rate);
    if (!rate) {
        return std::unexpected(std::move(rate.error()));
    }
    if (auto limits = check_units(request.units); !limits) {
        return std::unexpected(std::move(limits.error()));
    }
    const auto settings = settings_copy(services.manager->app());
    ReaderAudioCacheStatus status;
    for (const auto& unit : request.units) {
        if (is_blank(unit)) {
            continue;
        }
        // Resolving takes the held rate directly, because here the request itself is not updated.
        // An entry says where the WAV would be, not that it exists.
        auto entry = resolve_reader_audio_cache_entry(*settings, request.document_id, unit,
                                                      request.language, *rate);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        ++status.total_count;
        if (reader::names_regular_file(entry->wav)) {
            ++status.ready_count;
        }
    }
    auto bytes = reader_audio_cache_bytes(request.document_id);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    // Ready is raised only for units already counted in the total, so the unsigned subtraction
    // cannot wrap: 5 units with 3 ready leave 2 missing.
    status.missing_count = status.total_count - status.ready_count;
    status.cache_bytes = *bytes;
    return status;
}

}  // namespace wim_dax::tts::reader_audio
