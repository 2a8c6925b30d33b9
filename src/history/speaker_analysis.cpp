/*
 * Finds out who speaks in a history entry's recording and stores the labelled transcript in the
 * entry's row. A job checks the entry, the recording, the models and the transcriber, then claims
 * the row by setting it to running; from there the analysis ends in one update to complete, or its
 * failure is recorded as failed with a readable message. The automatic path after a recording only
 * adds setting and duration tests before the same job. The row's status is the shared state that
 * keeps two analyses of one entry apart. The remaining functions turn segments into JSON, labels
 * and text.
 */
#include "history/speaker_analysis.h"

#include <charconv>
#include <cmath>
#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "history/local_time.h"
#include "platform/json/json_text.h"
#include "platform/json/shortest_float.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/field/history_auto_analyze_speakers_long_recordings_enabled.h"
#include "settings/field/history_auto_analyze_speakers_min_duration_ms.h"
#include "settings/settings_writer.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::commands::history";
constexpr std::size_t kMaxErrorChars = 240;

std::string json_string(std::string_view text) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
    // instead.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// A decimal integer with an optional sign, as a 128-bit value; none unless it fits `Int`.
template <typename Int>
std::optional<__int128> parse_integer(std::string_view text, bool allow_sign) {
    // `from_chars` accepts a minus but no plus, so the plus is dropped by hand. Without the second
    // test "+-5" would then pass as -5.
    if (allow_sign && !text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (!allow_sign && !text.empty() && text.front() == '-') {
        return std::nullopt;
    }
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to use up the whole text: "3A" gives nothing, and neither does a value too
    // large for `Int`.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<__int128>(value);
}

// "Speaker {n + 1}", computed without overflow.
std::string numbered_speaker(__int128 n) {
    // The 128-bit type leaves room to add one even to the largest 64-bit value. Remainders of a
    // negative number are negative, so each digit is flipped and the sign added at the end: -5
    // gives "Speaker -4".
    __int128 next = n + 1;
    const bool negative = next < 0;
    std::string digits;
    do {
        const auto digit = static_cast<int>(next % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        next /= 10;
    } while (next != 0);
    return fmt::format("Speaker {}{}", negative ? "-" : "", digits);
}

bool all_ascii_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Names are taken all or nothing: text that is absent, malformed or not an object gives no names,
// and a single value that is not a string discards the others as well.
SpeakerDisplayNames parse_display_names(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    auto parsed = json::parse_json_text(*text);
    if (!parsed || !parsed->is_object()) {
        return {};
    }
    SpeakerDisplayNames names;
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_string()) {
            return {};
        }
        names.emplace(key, value.get<std::string>());
    }
    return names;
}

// The model choice's usability test: a model that gives timed text and can run now.
bool is_usable_asr_model(const SpeechAnalysisCatalog& catalog, std::string_view id) {
    const auto trimmed = text::trim(id);
    // The current dictation engine is the fallback of the model choice, so it does not count as a
    // usable pick of its own.
    if (trimmed.empty() || trimmed == kCurrentDictationEngine) {
        return false;
    }
    const auto found = catalog.find_speech_analysis_model(id);
    if (!found) {
        return false;
    }
    // Readiness and capabilities are read from the resolved descriptor, not from the one the
    // lookup returned.
    const auto state = catalog.resolve_speech_analysis_model_paths(*found);
    if (!state) {
        return false;
    }
    const bool timed_text =
        state->capabilities.timestamps && (state->task == SpeechAnalysisTask::Asr ||
                                           state->task == SpeechAnalysisTask::AsrDiarization);
    // A built-in model needs no installation; any other has to be both installed and ready.
    const bool runnable = state->readiness == SpeechAnalysisReadiness::BuiltIn ||
                          (state->installed && state->readiness == SpeechAnalysisReadiness::Ready);
    return timed_text && runnable;
}

const SpeechAnalysisCatalog& catalog_of(const HistoryManager& manager) {
    // Static, so that the returned reference stays valid after the call when the services carry no
    // catalog.
    static const BuiltInSpeechAnalysisCatalog kBuiltIn;
    const auto* catalog = manager.services().analysis_catalog;
    return catalog != nullptr ? *catalog : kBuiltIn;
}

bool has_metadata(const std::filesystem::path& path) {
    std::error_code ec;
    // A missing path comes back with the type `not_found`, not `none`, so it is the error code
    // that rules it out. A directory would pass.
    return std::filesystem::status(path, ec).type() != std::filesystem::file_type::none && !ec;
}

bool names_no_speaker_model(std::string_view id) {
    const auto trimmed = text::trim(id);
    return trimmed.empty() || trimmed == kNoSpeakerLabels;
}

// Runs the chosen speech model and, if that fails, runs once more with the current dictation
// engine and the same diarization model. When the engine was the first choice there is no second
// run. The caller gets the error of the last run; the first one is only logged.
std::expected<std::vector<SpeakerLabeledSegment>, std::string> transcribe_with_retry(
    FileTranscriber& transcriber, std::int64_t id, const std::string& path,
    const std::string& asr_model, const std::string& diarization_model) {
    auto result = transcriber.run_file_transcription(path, asr_model, diarization_model,
                                                     std::string(kNoEmotion));
    if (!result && asr_model != kCurrentDictationEngine) {
        log::warn(kLogTarget,
                  "Speaker analysis ASR '{}' failed for history entry {} ({}); retrying with "
                  "current dictation + diarization-turn labeling",
                  asr_model, id, result.error());
        result = transcriber.run_file_transcription(path, std::string(kCurrentDictationEngine),
                                                    diarization_model, std::string(kNoEmotion));
    }
    if (!result) {
        log::warn(kLogTarget, "Speaker analysis failed for history entry {}: {}", id,
                  result.error());
        return std::unexpected(result.error());
    }
    return std::move(result->speaker_segments);
}

// `simplify` is false when the message is already worded for the user and must reach the row
// unchanged.
struct AnalysisFailure {
    std::string message;
    bool simplify = true;
};

// Everything after the claim: a failure is returned for the caller to record.
std::expected<void, AnalysisFailure> analyze_claimed_entry(const HistoryManager& manager,
                                                           const HistoryEntry& entry,
                                                           const std::filesystem::path& recording,
                                                           const SpeechAnalysisModels& models) {
    const std::string path = recording.string();
    // A POSIX path may hold any bytes, so the text is checked before it goes to the transcriber.
    if (!text::is_valid_utf8(path)) {
        return std::unexpected(AnalysisFailure{"Invalid recording path"});
    }
    const std::string asr_model = choose_speaker_analysis_asr_model(manager, models.asr_model_id);
    auto segments = transcribe_with_retry(*manager.services().file_transcriber, entry.id, path,
                                          asr_model, models.diarization_model_id);
    if (!segments) {
        return std::unexpected(AnalysisFailure{segments.error()});
    }
    // No segments counts as a failure, so the segments and transcript of an earlier analysis stay
    // in the row and are not replaced by empty ones.
    if (segments->empty()) {
        return std::unexpected(AnalysisFailure{
            "Speaker analysis did not find any speech segments. Try a recording with clear speech.",
            false});
    }
    // Read from the row after the transcription, which can take long, so that names stored while
    // it ran are used in the transcript.
    auto stored_names = manager.select_text(
        "SELECT speaker_display_names_json FROM transcription_history WHERE id = ?1", entry.id);
    if (!stored_names) {
        return std::unexpected(AnalysisFailure{stored_names.error()});
    }
    const auto names = parse_display_names(*stored_names);
    const auto transcript = format_speaker_transcript(*segments, names);
    const std::string names_json = speaker_display_names_json(names);
    const std::string segments_json = speaker_segments_to_json(*segments);
    // One statement writes the status together with the results, so a reader never sees a complete
    // entry that still lacks its transcript. The stored model is the one that told the speakers
    // apart, not the speech model.
    auto updated = manager.execute(
        "UPDATE transcription_history SET speaker_status = ?1, speaker_error = NULL, "
        "speaker_model_id = ?2, speaker_analyzed_at = ?3, speaker_count = ?4, "
        "speaker_segments_json = ?5, speaker_transcript_text = ?6, "
        "speaker_display_names_json = ?7 WHERE id = ?8",
        {"complete", std::string_view(models.diarization_model_id), now_seconds(),
         static_cast<std::int64_t>(transcript.speaker_count), std::string_view(segments_json),
         std::string_view(transcript.text), std::string_view(names_json), entry.id});
    if (!updated) {
        return std::unexpected(AnalysisFailure{updated.error()});
    }
    manager.announce_history_updated(
        "Failed to emit history-updated after speaker complete update");
    return {};
}

}  // namespace

// Knows just the three ids that stand for "use the engine" or "do without". Any other id is
// unknown here, so with this catalog the settings fall back to these three.
std::optional<SpeechAnalysisModelDescriptor>
BuiltInSpeechAnalysisCatalog::find_speech_analysis_model(std::string_view id) const {
    if (id == kCurrentDictationEngine) {
        return SpeechAnalysisModelDescriptor{.id = std::string(id),
                                             .task = SpeechAnalysisTask::Asr};
    }
    if (id == kNoSpeakerLabels) {
        return SpeechAnalysisModelDescriptor{.id = std::string(id),
                                             .task = SpeechAnalysisTask::Diarization};
    }
    if (id == kNoEmotion) {
        return SpeechAnalysisModelDescriptor{.id = std::string(id),
                                             .task = SpeechAnalysisTask::Emotion};
    }
    return std::nullopt;
}

std::optional<SpeechAnalysisModelDescriptor>
BuiltInSpeechAnalysisCatalog::resolve_speech_analysis_model_paths(
    const SpeechAnalysisModelDescriptor& descriptor) const {
    // Nothing to look up for these ids, so the descriptor goes back as it came.
    return descriptor;
}

std::expected<bool, std::string> HistoryManager::mark_speaker_analysis_running(
    std::int64_t id) const {
    // The status test inside the UPDATE makes this a claim: of two callers only one changes the
    // row. Zero changed rows means the analysis is already running or the entry does not exist.
    auto claimed = execute(
        "UPDATE transcription_history SET speaker_status = ?1, speaker_error = NULL "
        "WHERE id = ?2 AND speaker_status != ?1",
        {"running", id});
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    if (*claimed == 0) {
        return false;
    }
    announce_history_updated("Failed to emit history-updated after speaker running update");
    return true;
}

std::expected<void, std::string> HistoryManager::mark_speaker_analysis_failed(
    std::int64_t id, const std::string& message) const {
    // Only the status and the error change, so results of an earlier analysis remain. There is no
    // test of the previous status; the caller is expected to hold the claim.
    auto updated = execute(
        "UPDATE transcription_history SET speaker_status = ?1, speaker_error = ?2 WHERE id = ?3",
        {"failed", std::string_view(message), id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    announce_history_updated("Failed to emit history-updated after speaker failed update");
    return {};
}

// Answers model ids that the catalog knows. An unknown id, such as that of a model no longer
// listed, is replaced by its fallback, and the repair is saved to the settings, so a call that
// looks like a read can write.
SpeechAnalysisModels resolve_speech_analysis_models(const HistoryManager& manager) {
    auto current = manager.current_settings();
    const auto& catalog = catalog_of(manager);
    bool replaced = false;
    const auto keep_known = [&](std::string& id, std::string_view fallback) {
        if (!catalog.find_speech_analysis_model(id)) {
            id = std::string(fallback);
            replaced = true;
        }
    };
    keep_known(settings::field::file_transcription_asr_model_id(*current), kCurrentDictationEngine);
    keep_known(settings::field::file_transcription_diarization_model_id(*current),
               kNoSpeakerLabels);
    keep_known(settings::field::file_transcription_emotion_model_id(*current), kNoEmotion);
    auto* service = manager.services().settings;
    if (replaced && service != nullptr) {
        // Copies just the three model ids into the stored settings, leaving the other fields as
        // they are there, even if they changed since `current` was taken.
        service->update_settings([&](settings::AppSettings& stored) {
            settings::field::file_transcription_asr_model_id(stored) =
                settings::field::file_transcription_asr_model_id(*current);
            settings::field::file_transcription_diarization_model_id(stored) =
                settings::field::file_transcription_diarization_model_id(*current);
            settings::field::file_transcription_emotion_model_id(stored) =
                settings::field::file_transcription_emotion_model_id(*current);
        });
        auto* events = manager.services().events;
        // Read back after the update, so the event carries what is stored now and not the copy
        // repaired above.
        auto stored = settings::settings_to_json_value(*settings::read_copy(*service));
        if (events != nullptr && stored) {
            (void)events->emit("settings-changed", *stored);
        }
    }
    return {settings::field::file_transcription_asr_model_id(*current),
            settings::field::file_transcription_diarization_model_id(*current),
            settings::field::file_transcription_emotion_model_id(*current)};
}

// Tries the requested model, then the configured one. The current dictation engine comes last and
// is returned without a usability test, so there is always an answer.
std::string choose_speaker_analysis_asr_model(const HistoryManager& manager,
                                              std::string_view requested) {
    const auto& catalog = catalog_of(manager);
    if (is_usable_asr_model(catalog, requested)) {
        return std::string(requested);
    }
    const auto configured =
        settings::field::file_transcription_asr_model_id(*manager.current_settings());
    if (is_usable_asr_model(catalog, configured)) {
        return configured;
    }
    return std::string(kCurrentDictationEngine);
}

// The order matters: whatever can be refused beforehand is checked before the claim, so a refusal
// leaves the row's status alone. After the claim, a failure of the analysis has to be written to
// the row, or the entry would stay running and refuse later attempts.
std::expected<HistoryEntry, std::string> analyze_history_entry_speakers_job(
    const HistoryManager& manager, std::int64_t id) {
    auto entry = manager.get_entry(id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return std::unexpected(fmt::format("History entry not found: {}", id));
    }
    const auto recording = manager.recording_path((*entry)->file_name);
    if (!recording || !has_metadata(*recording)) {
        return std::unexpected(fmt::format("Recording file not found: {}", (*entry)->file_name));
    }
    const auto models = resolve_speech_analysis_models(manager);
    if (names_no_speaker_model(models.diarization_model_id)) {
        return std::unexpected("Speaker Isolation model required");
    }
    if (manager.services().file_transcriber == nullptr) {
        return std::unexpected("File transcription is not available in this session.");
    }
    auto claimed = manager.mark_speaker_analysis_running(id);
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    if (!*claimed) {
        return std::unexpected("Speaker analysis is already running.");
    }
    // The row and the caller get the same message. The result of recording it is dropped, so that
    // the cause of the failed analysis is reported and not a second error.
    if (auto analysed = analyze_claimed_entry(manager, **entry, *recording, models); !analysed) {
        const auto& failure = analysed.error();
        std::string message =
            failure.simplify ? simplify_speaker_analysis_error(failure.message) : failure.message;
        (void)manager.mark_speaker_analysis_failed(id, message);
        return std::unexpected(std::move(message));
    }
    // Loaded again because the first copy predates the analysis; the entry may also have been
    // deleted in the meantime.
    auto stored = manager.get_entry(id);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        return std::unexpected(
            fmt::format("History entry not found after speaker analysis: {}", id));
    }
    return std::move(**stored);
}

// Runs the job on the calling thread and returns only when it is done. Entries that do not qualify
// are skipped silently, and a failure is only logged, as there is no one to answer.
void auto_analyze_history_speakers(const HistoryManager& manager, std::int64_t id,
                                   std::optional<std::int64_t> duration_ms) {
    const auto current = manager.current_settings();
    if (!settings::field::history_auto_analyze_speakers_long_recordings_enabled(*current)) {
        return;
    }
    // An unknown duration counts as 0. The minimum itself qualifies: with 60000 set, 59999 is
    // skipped and 60000 is analyzed.
    if (duration_ms.value_or(0) <
        settings::field::history_auto_analyze_speakers_min_duration_ms(*current)) {
        return;
    }
    // Comes after the cheaper tests because resolving the models may save settings and send an
    // event.
    if (names_no_speaker_model(resolve_speech_analysis_models(manager).diarization_model_id)) {
        return;
    }
    if (manager.services().file_transcriber == nullptr) {
        return;
    }
    if (auto analysed = analyze_history_entry_speakers_job(manager, id); !analysed) {
        log::warn(kLogTarget, "Auto speaker analysis failed for history entry {}: {}", id,
                  analysed.error());
    }
}

// Picks the message in steps: a missing model first, then traces and tensor shape errors, which
// get general advice, and otherwise the first line that is not blank.
std::string simplify_speaker_analysis_error(std::string_view raw) {
    const auto trimmed = text::trim(raw);
    // Lowercased for matching only; the line returned further down keeps its case.
    const std::string lowered = text::to_lower_ascii(trimmed);
    if (lowered.find("model required") != std::string::npos) {
        return "Speaker Isolation model required";
    }
    for (std::string_view marker : {"traceback", "[broadcast_shapes]", "cannot be broadcast"}) {
        if (lowered.find(marker) != std::string::npos) {
            return "Speaker analysis failed. Retry Analyze speakers. If this keeps happening, "
                   "choose a timestamp-capable File ASR model in Model Hub, or switch Speaker "
                   "Isolation model.";
        }
    }
    std::string_view rest = trimmed;
    while (!rest.empty()) {
        // Without a newline `end` is `npos`, so `line` takes all that is left and `rest` becomes
        // empty, which ends the loop. "\n disk full \r\nmore" gives "disk full".
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = text::trim(line);
        if (line.empty()) {
            continue;
        }
        if (text::char_count(line) <= kMaxErrorChars) {
            return std::string(line);
        }
        // `next_char` moves `at` forward by one character, so the cut falls between characters and
        // not inside a multi-byte one. A line of 241 characters keeps 240 and gains the ellipsis.
        std::size_t at = 0;
        for (std::size_t i = 0; i < kMaxErrorChars; ++i) {
            text::next_char(line, at);
        }
        return std::string(line.substr(0, at)) + "\u2026";
    }
    // Reached when the text is empty or holds nothing but blank lines.
    return "Speaker analysis failed.";
}

std::string speaker_display_names_json(const SpeakerDisplayNames& names) {
    return nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Built by hand to keep the keys in this order, which the library's default object would sort by
// name, and to write the confidence in its shortest form.
std::string speaker_segments_to_json(std::span<const SpeakerLabeledSegment> segments) {
    std::string out = "[";
    for (const auto& segment : segments) {
        // JSON has no NaN or infinity, so these become null, just like a missing confidence.
        const bool finite = segment.confidence && std::isfinite(*segment.confidence);
        out += fmt::format(
            "{}{{\"speaker_id\":{},\"start_ms\":{},\"end_ms\":{},\"text\":{},\"confidence\":{}}}",
            out.size() > 1 ? "," : "", json_string(segment.speaker_id), segment.start_ms,
            segment.end_ms, json_string(segment.text),
            finite ? json::format_shortest(*segment.confidence) : "null");
    }
    return out + "]";
}

// A stored name that is not blank wins. Otherwise the zero-based number in the id is shown counted
// from one: "SPEAKER_00" gives "Speaker 1", "speaker 2" gives "Speaker 3" and "3" gives "Speaker
// 4". An id that fits no pattern, such as "alice", is returned unchanged.
std::string speaker_label(std::string_view id, const SpeakerDisplayNames& names) {
    if (const auto named = names.find(std::string(id)); named != names.end()) {
        if (const auto name = text::trim(named->second); !name.empty()) {
            return std::string(name);
        }
    }
    if (id.empty()) {
        return "Speaker";
    }
    const std::string upper = to_upper_ascii(id);
    const std::string_view view = upper;
    // Signs are accepted only right after the underscore: "SPEAKER_-1" gives "Speaker 0". If the
    // rest is no number, the looser pattern below still gets its turn.
    if (view.starts_with("SPEAKER_")) {
        if (const auto n = parse_integer<std::int64_t>(view.substr(8), true)) {
            return numbered_speaker(*n);
        }
    }
    if (view.starts_with("SPEAKER")) {
        // The search starts after the seven letters of "SPEAKER", and everything from the first
        // digit on must be a number: "SPEAKER_A1" gives "Speaker 2", while "SPEAKER_1A" falls
        // through and is returned as it is.
        const auto digit = view.find_first_of("0123456789", 7);
        if (digit != std::string_view::npos) {
            if (const auto n = parse_integer<std::int64_t>(view.substr(digit), false)) {
                return numbered_speaker(*n);
            }
        }
    }
    if (all_ascii_digits(id)) {
        // Unsigned here, so bare digits reach up to the 64-bit maximum; a longer number is kept as
        // the label itself.
        if (const auto n = parse_integer<std::uint64_t>(id, false)) {
            return numbered_speaker(*n);
        }
    }
    return std::string(id);
}

SpeakerTranscript format_speaker_transcript(std::span<const SpeakerLabeledSegment> segments,
                                            const SpeakerDisplayNames& names) {
    // Holds views into the segments' own ids, so nothing is copied. Blank ids do not count as
    // speakers, but a segment with an id and blank text does.
    std::set<std::string_view> speakers;
    for (const auto& segment : segments) {
        if (const auto id = text::trim(segment.speaker_id); !id.empty()) {
            speakers.insert(id);
        }
    }
    SpeakerTranscript out{.speaker_count = speakers.size()};
    // With one speaker or none, labels would tell nothing, so the texts are joined by spaces into
    // one paragraph.
    if (speakers.size() < 2) {
        for (const auto& segment : segments) {
            if (const auto text = text::trim(segment.text); !text.empty()) {
                out.text += out.text.empty() ? "" : " ";
                out.text += text;
            }
        }
        return out;
    }
    std::vector<std::pair<std::string_view, std::string>> turns;
    for (const auto& segment : segments) {
        const auto text = text::trim(segment.text);
        if (text.empty()) {
            continue;
        }
        const auto id = text::trim(segment.speaker_id);
        // Consecutive segments of one id form a single turn: A "hi", A "there", B "yes" become "hi
        // there" and "yes". Segments with blank text were skipped above, so they do not split a
        // turn.
        if (!turns.empty() && turns.back().first == id) {
            turns.back().second += " ";
            turns.back().second += text;
            continue;
        }
        turns.emplace_back(id, std::string(text));
    }
    for (const auto& [id, text] : turns) {
        out.text += out.text.empty() ? "" : "\n";
        // Turns are merged by id and labelled only now, so two ids that share a display name keep
        // separate lines. A blank id with no stored name appears as "Speaker".
        out.text += fmt::format("{}: {}", speaker_label(id, names), text);
    }
    return out;
}

}  // namespace wim_dax::history
