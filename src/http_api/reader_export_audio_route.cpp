/*
 * Turns a document file into one audio file: the body is decoded, the input and output paths are
 * settled, the document is extracted and cut into chapters of units, and the audiobook export
 * writes the result. Each step returns its own response on failure, so their order decides which
 * error a request with several mistakes gets. Both paths are checked before the document is read.
 * The section choices arrive as a list of entries and are turned into the lookup table that
 * reader_export_chapters works from.
 */
#include "http_api/reader_export_audio_route.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/storage/storage_paths.h"
#include "http_api/body_decoder.h"
#include "http_api/reader_audio_source.h"
#include "http_api/reader_document_route.h"
#include "http_api/reader_export_units.h"
#include "http_api/route_state.h"
#include "platform/json/json_text.h"
#include "platform/random/random.h"
#include "platform/tasks/task_runtime.h"
#include "platform/text/trim.h"
#include "reader/reader_extraction.h"
#include "tts/reader_audio/reader_export_files.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
namespace reader_audio = tts::reader_audio;
using history::into;

// One entry of `section_voices`. Only an explicit false in `enabled` leaves the section out; with
// no value the section stays in.
struct SectionVoiceBody {
    std::uint64_t section_index = 0;
    std::optional<std::string> preset_id;
    std::optional<bool> enabled;
};

// The decoded body. An optional that stays empty keeps an absent field apart from one sent blank
// or zero, which matters for `max_units`: absent means no limit, zero is refused.
struct ExportBody {
    std::string source_path;
    std::optional<std::string> output_path;
    std::optional<std::string> format;
    std::optional<float> playback_rate;
    std::optional<std::string> language;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> default_preset_id;
    std::vector<SectionVoiceBody> section_voices;
    std::optional<std::uint64_t> max_units;
};

// The field table writes into `voice`, so the record has to exist before the table and outlive the
// read.
json::ReadResult<SectionVoiceBody> read_section_voice(json::JsonSource& source) {
    SectionVoiceBody voice;
    const history::JsonField fields[] = {
        {"section_index", true, into(voice.section_index, history::read_json_u64)},
        {"preset_id", false, into(voice.preset_id, history::read_json_optional_string)},
        {"enabled", false, into(voice.enabled, history::read_json_optional_bool)}};
    if (auto read = read_record(source, fields); !read) {
        return std::unexpected(read.error());
    }
    return voice;
}

// Null reads as no entries.
json::ReadResult<std::vector<SectionVoiceBody>> read_section_voices(json::JsonSource& source) {
    // Peeking leaves the value in the source, so a null still has to be taken below before reading
    // can go on behind it.
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    std::vector<SectionVoiceBody> voices;
    if (*kind == json::JsonSource::Kind::Null) {
        if (auto taken = source.take_null(); !taken) {
            return std::unexpected(taken.error());
        }
        return voices;
    }
    if (*kind != json::JsonSource::Kind::Array) {
        return std::unexpected(source.invalid_type("a sequence"));
    }
    // The first entry that fails ends the whole list with its error; the entries read before it
    // are discarded.
    auto read = json::for_each_element(source, [&]() -> json::ReadResult<void> {
        auto voice = read_section_voice(source);
        if (!voice) {
            return std::unexpected(voice.error());
        }
        voices.push_back(std::move(*voice));
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return voices;
}

// Blank text counts as absent. Both `output_path` and `title` are judged this way, so a blank one
// falls back to the default.
bool holds_text(const std::optional<std::string>& text) {
    return text && !text::trim(*text).empty();
}

// Expects a format already normalized by normalize_reader_export_format; the last return is the
// "wav" case.
file_access::OutputFileKind export_file(const std::string& format) {
    if (format == "mp3") {
        return {.noun = "MP3 file", .extension = "mp3", .holds_type = file_access::holds_mp3};
    }
    if (format == "m4b") {
        return {.noun = "M4B audiobook", .extension = "m4b", .holds_type = file_access::holds_mp4};
    }
    return {.noun = "WAV file", .extension = "wav", .holds_type = file_access::holds_wav};
}

// The client's path as sent once it names a file of the format that may be written, or a new
// file in the default export folder, which is made here.
std::expected<std::string, ApiResponse> settle_output_path(const ExportBody& body,
                                                           const std::string& source_path,
                                                           const std::string& format) {
    if (holds_text(body.output_path)) {
        const auto admitted =
            file_access::check_output_file(*body.output_path, export_file(format));
        if (!admitted) {
            return std::unexpected(api_error(400, admitted.error()));
        }
        return *body.output_path;
    }
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            api_error(500, "Failed to resolve app data directory: " + data_dir.error()));
    }
    const fs::path folder = *data_dir / "local-api" / "reader-exports";
    // The overload with an error code reports failure without throwing, and a folder that already
    // exists is no error.
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(
            api_error(500, "Failed to create Reader API export directory: " + error.message()));
    }
    // The fresh UUID gives each default export its own name, so exporting the same document again
    // does not replace the earlier file.
    return (folder / reader_export_file_name(source_path, random::uuid_v4(), format)).string();
}

// For a section named twice the last preset wins, but an exclusion stays. With section 2 first
// disabled and then given a preset, 2 ends up in both tables, and reader_export_chapters leaves it
// out because it tests `excluded` first.
ReaderSectionVoices section_voice_table(const std::vector<SectionVoiceBody>& entries) {
    ReaderSectionVoices voices;
    for (const auto& entry : entries) {
        if (entry.enabled == false) {
            voices.excluded.insert(entry.section_index);
            continue;
        }
        // An entry without a preset is stored as an empty optional, which section_preset treats as
        // no choice. It also overwrites a preset set by an earlier entry for the same section.
        voices.presets[entry.section_index] = text::non_empty_trimmed(entry.preset_id);
    }
    return voices;
}

}  // namespace

ApiResponse reader_export_audio(const ApiRequest& request) {
    ExportBody body;
    const history::JsonField fields[] = {
        {"source_path", true, into(body.source_path, history::read_json_string)},
        {"output_path", false, into(body.output_path, history::read_json_optional_string)},
        {"format", false, into(body.format, history::read_json_optional_string)},
        {"playback_rate", false, into(body.playback_rate, history::read_json_optional_f32)},
        {"language", false, into(body.language, history::read_json_optional_string)},
        {"title", false, into(body.title, history::read_json_optional_string)},
        {"author", false, into(body.author, history::read_json_optional_string)},
        {"default_preset_id", false,
         into(body.default_preset_id, history::read_json_optional_string)},
        {"section_voices", false, into(body.section_voices, read_section_voices)},
        {"max_units", false, into(body.max_units, history::read_json_optional_u64)}};
    // Answers for the body and for missing services come from here, so a request gets 503 before
    // its paths are looked at.
    const auto services = read_reader_audio_body(request, fields);
    if (!services) {
        return services.error();
    }
    const std::string source_path(text::trim(body.source_path));
    if (source_path.empty()) {
        return api_error(400, "Reader source_path is required.");
    }
    auto admitted = file_access::check_input_file(source_path, reader_document_file());
    if (!admitted) {
        return api_error(400, admitted.error());
    }
    // Settled before the output path, because both the check of a caller's path and the default
    // file name depend on the format.
    const std::string format = normalize_reader_export_format(body.format);
    auto output_path = settle_output_path(body, source_path, format);
    if (!output_path) {
        return output_path.error();
    }
    // A path the caller gave is judged again when the finished file takes its place.
    const auto caller_output =
        holds_text(body.output_path) ? std::optional(export_file(format)) : std::nullopt;
    // `admitted` is moved into the reader and must not be used after this. The locked runtime is
    // held until the call returns.
    const auto document = reader::read_reader_document(
        request.state.managers().runtime.lock().get(), std::move(*admitted));
    if (!document) {
        return api_error(500, document.error());
    }
    // An empty optional does not equal zero, so an absent limit passes this test.
    if (body.max_units == 0u) {
        return api_error(400, "max_units must be greater than zero.");
    }
    auto chapters =
        reader_export_chapters(document->sections, section_voice_table(body.section_voices),
                               text::non_empty_trimmed(body.default_preset_id), body.max_units);
    // This can happen with a document that does hold text, when the sections with text are all
    // excluded by the request.
    if (chapters.empty()) {
        return api_error(400, "Reader document produced no speakable sections.");
    }
    // Counted now because `chapters` is moved into the export below.
    std::size_t unit_count = 0;
    for (const auto& chapter : chapters) {
        unit_count += chapter.units.size();
    }
    // A book's own title before its file name.
    auto title = holds_text(body.title) ? *body.title
                 : document->title
                     ? *document->title
                     : reader_audio::audiobook_title_from_path(fs::path(document->name));
    // `format` is copied rather than moved, since the reply repeats it; the output path, title and
    // author are not needed here afterwards.
    const auto exported =
        reader_audio::export_reader_audiobook(**services, {.document_id = document->id,
                                                           .chapters = std::move(chapters),
                                                           .output_path = std::move(*output_path),
                                                           .format = format,
                                                           .playback_rate = body.playback_rate,
                                                           .language = std::move(body.language),
                                                           .title = std::move(title),
                                                           .author = std::move(body.author),
                                                           .cover_data_url = std::nullopt,
                                                           .caller_output = caller_output});
    if (!exported) {
        return api_error(500, exported.error());
    }
    // An ordered object keeps its keys in the order they are assigned, so the order of these lines
    // is the order in the reply.
    nlohmann::ordered_json reply;
    reply["document_id"] = document->id;
    reply["document_name"] = document->name;
    // Counts the document's sections, including those excluded or not reached because of
    // `max_units`, whereas `unit_count` covers only the units passed to the export.
    reply["section_count"] = document->sections.size();
    reply["unit_count"] = unit_count;
    // Taken from the export's result, as the local `output_path` has been moved from.
    reply["output_path"] = exported->output_path;
    reply["duration_ms"] = exported->duration_ms;
    reply["format"] = format;
    return json_response(json::dump_json_text(reply));
}

}  // namespace wim_dax::http_api
