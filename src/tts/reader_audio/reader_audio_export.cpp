/*
 * Renders a list of text units one after another into a single WAV. export_reader_audio settles
 * the playback rate and hands the request to a speech command, whose body,
 * export_reader_audio_job, checks limits and destination, opens a temporary WAV and lets
 * append_unit add each unit that is not blank. The writer and an ExportProgress are shared by all
 * units, so gaps and totals depend on what earlier units wrote. The first failing unit ends the
 * whole export, and the destination is replaced only after the WAV is finalized.
 */
#include "tts/reader_audio/reader_audio_export.h"

#include <system_error>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "tts/reader_audio/private_files.h"
#include "tts/reader_audio/reader_audio_limits.h"
#include "tts/reader_audio/reader_export_files.h"
#include "tts/reader_audio/reader_voice_preset.h"
#include "tts/reader_audio/rendered_audio.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// written counts samples with the gaps included; unit_count counts units that delivered at least
// one chunk, so a unit without chunks is left out.
struct ExportProgress {
    std::uint64_t written = 0;
    std::uint64_t unit_count = 0;
};

// Renders one unit and appends its chunks; the gap comes before a unit's first chunk only.
std::expected<void, std::string> append_unit(const ReaderAudioServices& services,
                                             const settings::AppSettings& settings,
                                             const ReaderAudioExportUnit& unit,
                                             std::optional<float> rate,
                                             audio_toolkit::Pcm16WavStream& writer,
                                             const StopFlag& stop, ExportProgress& progress) {
    auto preset = resolve_reader_voice_preset(settings, unit.preset_id, rate);
    if (!preset) {
        return std::unexpected(std::move(preset.error()));
    }
    const SpeakRequest request{.text = std::string(text::trim(unit.text)),
                               .locale = std::nullopt,
                               .preferred_voice_id = std::nullopt,
                               .preset_id = std::nullopt,
                               .preset = std::move(*preset),
                               .trigger = std::string("reader_audio_export"),
                               .remember_last_output = false};
    auto files = services.renderer->render_chunks(request, stop);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    // Owns the chunk files from here on, so an early return in the loop does not have to deal with
    // those not yet read.
    RenderedChunks chunks(std::move(*files));
    bool first = true;
    while (!chunks.done()) {
        auto samples = chunks.take_next();
        if (!samples) {
            return std::unexpected(std::move(samples.error()));
        }
        // Testing written keeps silence away from the start of the file, and waiting for a chunk
        // keeps a unit without chunks from adding a gap. Two units of 24000 samples each bring
        // written to 48000 plus one kReaderUnitGapSamples.
        if (first && progress.written > 0) {
            if (auto gap = write_wav_silence(writer, kReaderUnitGapSamples); !gap) {
                return gap;
            }
            progress.written += kReaderUnitGapSamples;
        }
        if (auto appended = write_reader_wav_samples(writer, *samples); !appended) {
            return appended;
        }
        progress.written += samples->size();
        if (first) {
            ++progress.unit_count;
            first = false;
        }
    }
    return {};
}

}  // namespace

std::expected<ReaderAudioExportResult, std::string> export_reader_audio(
    const ReaderAudioServices& services, ReaderAudioExportRequest request) {
    // Done before the command starts, so a speed that is not finite is refused at once and the job
    // sees only a missing or clamped rate.
    auto rate = clamp_reader_playback_rate(request.playback_rate);
    if (!rate) {
        return std::unexpected(std::move(rate.error()));
    }
    request.playback_rate = *rate;
    return run_tts_command<ReaderAudioExportResult>(
        "tts-command-reader-export", [&services, request = std::move(request)] {
            return export_reader_audio_job(services, request);
        });
}

std::expected<ReaderAudioExportResult, std::string> export_reader_audio_job(
    const ReaderAudioServices& services, const ReaderAudioExportRequest& request) {
    // The limits see every unit untrimmed, so blank units, though skipped later, still count
    // towards the number of parts. This runs before any folder or file is created.
    std::vector<std::string_view> texts;
    for (const auto& unit : request.units) {
        texts.push_back(unit.text);
    }
    if (auto limits = check_reader_synthesis_limits(texts); !limits) {
        return std::unexpected(std::move(limits.error()));
    }
    const fs::path output(std::string(text::trim(request.output_path)));
    if (output.empty()) {
        return std::unexpected(std::string("Choose where to save the Reader audio file."));
    }
    // A bare file name has an empty parent and needs no folder.
    if (const auto parent = output.parent_path(); !parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) {
            return std::unexpected("Failed to create Reader audio export folder: " +
                                   error.message());
        }
    }
    // Fetched once, so all units resolve their presets against the same settings.
    const auto settings = settings_copy(services.manager->app());
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto temporary = reader_export_temp_wav_path(output);
    auto writer = create_reader_export_wav(temporary);
    if (!writer) {
        return std::unexpected(std::move(writer.error()));
    }
    // Set up only after the WAV was created; every return from here until release deletes it.
    FileRemoval remove_temporary(temporary);
    ExportProgress progress;
    for (const auto& unit : request.units) {
        if (text::trim(unit.text).empty()) {
            continue;
        }
        if (auto appended = append_unit(services, *settings, unit, request.playback_rate, *writer,
                                        stop, progress);
            !appended) {
            return std::unexpected(std::move(appended.error()));
        }
    }
    if (auto finished = writer->finalize(); !finished) {
        return std::unexpected("WAV finalize error: " + finished.error());
    }
    // Both counts are needed: a unit whose only chunk is empty raises unit_count to 1 but leaves
    // written at 0.
    if (progress.unit_count == 0 || progress.written == 0) {
        return std::unexpected(std::string("There is no readable text to export."));
    }
    if (auto moved = move_export_into_place(temporary, output); !moved) {
        return std::unexpected(std::move(moved.error()));
    }
    // Released only after the move has succeeded; if it fails, the guard still deletes the
    // temporary WAV.
    remove_temporary.release();
    return ReaderAudioExportResult{.output_path = text::utf8_lossy(output.native()),
                                   .unit_count = progress.unit_count,
                                   .duration_ms = reader_samples_to_ms(progress.written)};
}

}  // namespace wim_dax::tts::reader_audio
