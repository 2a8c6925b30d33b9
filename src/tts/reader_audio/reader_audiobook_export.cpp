/*
 * Exports a document as one audiobook file. The public entry holds the rate to its range and
 * queues the job; the job checks the format, path and limits, then streams the units' samples into
 * a temporary WAV while noting where chapters begin and end. That WAV is finalized before anything
 * else uses it, and is then either moved to the destination or given to ffmpeg with the chapter
 * marks. Removal guards clean up the intermediate files on early returns as well as on success.
 */
#include "tts/reader_audio/reader_audiobook_export.h"

#include <system_error>

#include <fmt/core.h>

#include "platform/posix/private_file.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "tts/reader_audio/audiobook_encoding.h"
#include "tts/reader_audio/private_files.h"
#include "tts/reader_audio/reader_audio_limits.h"
#include "tts/reader_audio/reader_export_files.h"
#include "tts/reader_audio/rendered_audio.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;

// Spaces and ASCII case do not matter: " MP3 " is read as mp3. The error quotes the normalized
// text, not the caller's spelling.
std::expected<AudiobookFormat, std::string> parse_format(std::string_view text) {
    const auto format = text::to_lower_ascii(text::trim(text));
    if (format == "wav") {
        return AudiobookFormat::Wav;
    }
    if (format == "mp3") {
        return AudiobookFormat::Mp3;
    }
    if (format == "m4b") {
        return AudiobookFormat::M4b;
    }
    return std::unexpected(fmt::format("Unsupported audiobook format '{}'.", format));
}

// The inverse of the parser, used to report the format. The return after the switch covers values
// outside the enumerators.
std::string_view format_name(AudiobookFormat format) {
    switch (format) {
        case AudiobookFormat::Wav:
            return "wav";
        case AudiobookFormat::Mp3:
            return "mp3";
        case AudiobookFormat::M4b:
            return "m4b";
    }
    return "wav";
}

// Running state of the join. The position counts samples written so far, silence included; the
// unit count covers only units that contributed samples; the marks hold milliseconds.
struct JoinedAudio {
    std::uint64_t position = 0;
    std::uint64_t unit_count = 0;
    std::vector<ReaderAudiobookChapterMark> marks;
};

// Writes the units in request order and advances the position by exactly what was written, since
// the marks and the final duration come from it. Units of 1000 and 500 samples end at 1500 plus
// one gap.
std::expected<void, std::string> append_chapters(const ReaderAudioServices& services,
                                                 const settings::AppSettings& settings,
                                                 const ReaderAudiobookRequest& request,
                                                 audio_toolkit::Pcm16WavStream& writer,
                                                 JoinedAudio& joined) {
    for (std::size_t index = 0; index < request.chapters.size(); ++index) {
        const auto& chapter = request.chapters[index];
        // Taken before any gap is written, so the silence between two chapters belongs to the
        // later one and each mark starts where the previous one ended.
        const auto chapter_start = joined.position;
        for (const auto& unit : chapter.units) {
            if (text::trim(unit.text).empty()) {
                continue;
            }
            auto ensured =
                ensure_reader_audio_unit(settings, *services.renderer, request.document_id, unit,
                                         request.language, request.playback_rate);
            if (!ensured) {
                return std::unexpected(std::move(ensured.error()));
            }
            auto samples = decode_rendered_reader_audio(ensured->wav);
            if (!samples) {
                return std::unexpected(std::move(samples.error()));
            }
            // Skipped before the gap is written; otherwise an empty unit would leave two silences
            // in a row.
            if (samples->empty()) {
                continue;
            }
            // Silence goes in front of a unit, and only once something has been written, so the
            // book neither starts nor ends with a gap.
            if (joined.position > 0) {
                if (auto gap = write_wav_silence(writer, kReaderUnitGapSamples); !gap) {
                    return gap;
                }
                joined.position += kReaderUnitGapSamples;
            }
            if (auto appended = write_reader_wav_samples(writer, *samples); !appended) {
                return appended;
            }
            joined.position += samples->size();
            ++joined.unit_count;
        }
        // A chapter that added no samples gets no mark. Untitled chapters are numbered by their
        // place in the request, so if the first is blank, an untitled second is still "Chapter 2".
        // Times are converted from absolute positions, which keeps rounding from adding up over
        // chapters.
        if (joined.position > chapter_start) {
            const auto title = text::trim(chapter.title);
            joined.marks.push_back(
                {title.empty() ? fmt::format("Chapter {}", index + 1) : std::string(title),
                 reader_samples_to_ms(chapter_start), reader_samples_to_ms(joined.position)});
        }
    }
    return {};
}

std::expected<void, std::string> encode(const ReaderAudioServices& services,
                                        const ReaderAudiobookRequest& request,
                                        AudiobookFormat format, const fs::path& wav,
                                        const fs::path& output, const JoinedAudio& joined) {
    // Looked for before the metadata and cover are written, so a missing encoder leaves nothing to
    // clean up.
    const auto ffmpeg = find_audiobook_ffmpeg(services.options.ffmpeg_folders);
    if (!ffmpeg) {
        return std::unexpected(std::string(
            "ffmpeg is required to export MP3 / M4B audiobooks. Install it (e.g. `sudo apt "
            "install ffmpeg`) or export WAV instead."));
    }
    auto metadata = output;
    // The metadata sits beside the output under the same stem: book.m4b gives book.wimdax-ffmeta.
    metadata.replace_extension("wimdax-ffmeta");
    std::error_code ignored;
    // Clears a leftover of the same name from an earlier export. A failure here is ignored because
    // the write that follows reports its own error.
    fs::remove(metadata, ignored);
    if (auto written = posix::write_new_private_file(
            metadata, build_ffmetadata(request.title, request.author, joined.marks));
        !written) {
        return std::unexpected("Failed to write audiobook chapter metadata: " + written.error());
    }
    FileRemoval remove_metadata(metadata);
    const auto cover = write_audiobook_cover(request.cover_data_url);
    // Without a cover the export goes on, and the guard gets an empty path.
    FileRemoval remove_cover(cover.value_or(fs::path()));
    // The result is computed before the guards are destroyed, so the metadata and cover still
    // exist while the encoder is being run.
    return run_audiobook_ffmpeg(*ffmpeg,
                                audiobook_ffmpeg_arguments(format, wav, metadata, cover, output));
}

// The finished file at the destination, as the request allows.
std::expected<void, std::string> put_in_place(const ReaderAudiobookRequest& request,
                                              const fs::path& finished, const fs::path& output) {
    if (!request.caller_output) {
        return move_export_into_place(finished, output);
    }
    return file_access::move_checked_output(finished, output.string(), *request.caller_output);
}

// MP3 or M4B at the destination: encoded into it, or, for a caller's output, beside it first.
std::expected<void, std::string> encode_into_place(const ReaderAudioServices& services,
                                                   const ReaderAudiobookRequest& request,
                                                   AudiobookFormat format, const fs::path& wav,
                                                   const fs::path& output,
                                                   const JoinedAudio& joined) {
    if (!request.caller_output) {
        return encode(services, request, format, wav, output, joined);
    }
    // The encoder tells the format by the extension, which the sibling keeps.
    const fs::path encoded =
        reader_export_temp_wav_path(output).replace_extension(output.extension());
    // Set before encoding starts, so a partly written file is also removed when the encoder fails.
    FileRemoval remove_encoded(encoded);
    if (auto made = encode(services, request, format, wav, encoded, joined); !made) {
        return made;
    }
    return put_in_place(request, encoded, output);
}

}  // namespace

std::expected<ReaderAudiobookResult, std::string> export_reader_audiobook(
    const ReaderAudioServices& services, ReaderAudiobookRequest request) {
    auto rate = clamp_reader_playback_rate(request.playback_rate);
    if (!rate) {
        return std::unexpected(std::move(rate.error()));
    }
    // The job passes this field on unchanged for each unit, so it has to be in range before the
    // request is moved.
    request.playback_rate = *rate;
    return run_tts_command<ReaderAudiobookResult>(
        "tts-command-reader-audiobook", [&services, request = std::move(request)] {
            return export_reader_audiobook_job(services, request);
        });
}

std::expected<ReaderAudiobookResult, std::string> export_reader_audiobook_job(
    const ReaderAudioServices& services, const ReaderAudiobookRequest& request) {
    // Format and destination are settled first, so a bad request fails before the slow rendering.
    const auto format = parse_format(request.format);
    if (!format) {
        return std::unexpected(format.error());
    }
    const fs::path output(std::string(text::trim(request.output_path)));
    if (output.empty()) {
        return std::unexpected(std::string("Choose where to save the audiobook."));
    }
    // A bare file name has no parent, and creating an empty path would be an error. Folders that
    // already exist are fine.
    if (const auto parent = output.parent_path(); !parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) {
            return std::unexpected("Failed to create audiobook export folder: " + error.message());
        }
    }
    // Collected across chapters because the limits apply to the whole book: three chapters of
    // 8,000 units make 24,000, over the 20,000 allowed, though each alone would pass.
    std::vector<std::string_view> texts;
    for (const auto& chapter : request.chapters) {
        for (const auto& unit : chapter.units) {
            texts.push_back(unit.text);
        }
    }
    if (auto limits = check_reader_synthesis_limits(texts); !limits) {
        return std::unexpected(std::move(limits.error()));
    }
    const auto settings = settings_copy(services.manager->app());
    const auto temporary = reader_export_temp_wav_path(output);
    auto writer = create_reader_export_wav(temporary);
    if (!writer) {
        return std::unexpected(std::move(writer.error()));
    }
    // Guards the WAV only after its creation succeeded; a failed creation returns before this.
    FileRemoval remove_temporary(temporary);
    JoinedAudio joined;
    if (auto appended = append_chapters(services, *settings, request, *writer, joined); !appended) {
        return std::unexpected(std::move(appended.error()));
    }
    // Must come before the move or the encoding, both of which need a complete file.
    if (auto finished = writer->finalize(); !finished) {
        return std::unexpected("WAV finalize error: " + finished.error());
    }
    // Reached when the units were blank or decoded to nothing. The guard then removes the empty
    // WAV and the destination is not written.
    if (joined.unit_count == 0 || joined.position == 0) {
        return std::unexpected(std::string("There is no readable text to export."));
    }
    if (*format == AudiobookFormat::Wav) {
        if (auto moved = put_in_place(request, temporary, output); !moved) {
            return std::unexpected(std::move(moved.error()));
        }
        // The file has left this path, so the guard must let go of it. In the encoding branch the
        // guard stays armed and deletes the WAV after use.
        remove_temporary.release();
    } else if (auto encoded =
                   encode_into_place(services, request, *format, temporary, output, joined);
               !encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    // The path is made valid UTF-8 for the answer, so a name with other bytes may differ from the
    // one on disk. The duration includes the gaps between units.
    return ReaderAudiobookResult{.output_path = text::utf8_lossy(output.native()),
                                 .chapter_count = joined.marks.size(),
                                 .unit_count = joined.unit_count,
                                 .duration_ms = reader_samples_to_ms(joined.position),
                                 .format = std::string(format_name(*format))};
}

}  // namespace wim_dax::tts::reader_audio
