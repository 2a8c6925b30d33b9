/*
 * Exports a history entry as a Markdown note and records the outcome in the entry's row. The entry
 * point reads the settings, freezes the relevant ones in a snapshot and applies the skip rules. An
 * entry that passes is marked pending, and a background job then composes the document, writes it
 * and stores the final status. The file is written under a temporary name, flushed and then
 * renamed, so the final name does not appear on a half-written note. The snapshot is also stored
 * as JSON in the row and can be parsed back.
 */
#include "history/markdown_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "history/file_ops.h"
#include "history/json_fields.h"
#include "history/local_time.h"
#include "platform/log/log.h"
#include "platform/posix/folder_trust.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "settings/field/markdown_export_content_source.h"
#include "settings/field/markdown_export_dir.h"
#include "settings/field/markdown_export_enabled.h"
#include "settings/field/markdown_export_frontmatter.h"
#include "settings/field/markdown_export_include_failed_paste.h"
#include "settings/field/markdown_export_include_rewrite_selection.h"
#include "settings/field/markdown_export_min_words.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::markdown_export";
// Counts characters, not bytes, so a slug in a non-Latin script can take more than 40 bytes.
constexpr std::size_t kMaxSlugChars = 40;

using settings::MarkdownExportContentSource;

// Quoting and escaping keep a title with quotes, colons or backslashes a single YAML value in the
// front matter. Invalid UTF-8 is replaced, where the library's default would throw.
std::string json_string(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A timestamp outside the calendar range falls back to the current time, so that a file name and
// date can still be formed.
LocalTime local_time_or_now(std::int64_t timestamp) {
    if (auto local = to_local_time(timestamp)) {
        return *local;
    }
    return to_local_time(now_seconds()).value_or(LocalTime{});
}

// The title's words joined by single blanks.
std::string normalized_title(std::string_view title) {
    std::string out;
    bool blank_pending = false;
    for (std::size_t at = 0; at < title.size();) {
        const std::size_t start = at;
        if (text::is_white_space(text::next_char(title, at))) {
            // A blank is held back until another word follows, which drops leading and trailing
            // white space: "  a \n b " becomes "a b". Line breaks go the same way, so the title
            // fits on one heading line.
            blank_pending = !out.empty();
            continue;
        }
        if (blank_pending) {
            out += ' ';
            blank_pending = false;
        }
        out += title.substr(start, at - start);
    }
    return out;
}

// The name is later joined to the export folder. A slash or ".." could lead out of that folder,
// and an absolute name would replace it altogether.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string content(size, '\0');
    // Succeeds only when the file has exactly the expected length: a shorter file fails the read,
    // and a longer one still has a byte to peek at.
    if (!in.read(content.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF) {
        return std::nullopt;
    }
    return content;
}

// An existing target that holds exactly the document counts as written.
bool holds_document(const std::filesystem::path& target, const std::string& document) {
    struct stat info {};
    // The type and size tests come before opening, so a pipe is not opened, where it could block,
    // and a file of another length is not read.
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != document.size()) {
        return false;
    }
    return read_file(target, document.size()) == document;
}

// A write may take only part of the data, so the loop continues from the count so far and repeats
// a call interrupted by a signal. Flushing here, before the rename, keeps a crash from leaving the
// final name on missing content.
std::expected<void, std::string> write_and_sync(int fd, const std::string& document) {
    std::size_t written = 0;
    while (written < document.size()) {
        const ssize_t n = ::write(fd, document.data() + written, document.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(os_error_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

std::expected<void, std::string> place_temporary(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& target,
                                                 const std::string& document) {
    auto renamed = rename_no_replace(temporary, target);
    if (renamed) {
        return {};
    }
    // Covers repeating an export whose file already arrived: an identical note makes the temporary
    // redundant and counts as success. A target with other content is left alone and reported as
    // an error, and the caller removes the temporary.
    if (renamed.error() == EEXIST && holds_document(target, document)) {
        ::unlink(temporary.c_str());
        return {};
    }
    return std::unexpected(os_error_text(renamed.error()));
}

// Records an outcome that produced no file, so the export time is cleared. An empty failure_line
// means that a failed update is not logged.
void write_status(const HistoryManager& manager, std::int64_t id, MarkdownExportStatus status,
                  const std::optional<std::string>& path, const std::optional<std::string>& error,
                  const std::optional<std::string>& settings_json, std::string_view failure_line) {
    auto written =
        manager.set_markdown_export_status(id, status, path, error, std::nullopt, settings_json);
    if (!written && !failure_line.empty()) {
        log::error(kLogTarget, "{}: {}", failure_line, written.error());
    }
}

// The first skip rule that applies, in order.
std::optional<std::string_view> skip_reason(const settings::AppSettings& settings,
                                            const MarkdownExportEntry& entry, std::string_view text,
                                            bool selection_rewrite) {
    // Tested apart from the word count because a minimum of 0 would let empty text through.
    if (text::trim(text).empty()) {
        return "Skipped because the selected export text was empty.";
    }
    // The minimum itself passes: with a minimum of 5, four words are skipped and five are
    // exported.
    if (text::word_count(text) < settings::field::markdown_export_min_words(settings)) {
        return "Skipped because the dictation was below the minimum word count.";
    }
    if (selection_rewrite &&
        !settings::field::markdown_export_include_rewrite_selection(settings)) {
        return "Skipped because selection rewrites are excluded by the export settings.";
    }
    // A missing pasted_text stands for an undelivered dictation. This holds whichever text the
    // settings select, so a raw export can be skipped here too.
    if (!entry.pasted_text && !settings::field::markdown_export_include_failed_paste(settings)) {
        return "Skipped because the text was not delivered to another app.";
    }
    return std::nullopt;
}

// The index found in the name list is cast straight to the enum, so the names must stand in the
// order of the enum's values, counted from 0.
json::ReadResult<MarkdownExportContentSource> read_content_source(json::JsonSource& source) {
    auto index = source.read_unit_variant(settings::EnumNames<MarkdownExportContentSource>::names);
    if (!index) {
        return std::unexpected(index.error());
    }
    return static_cast<MarkdownExportContentSource>(*index);
}

}  // namespace

std::expected<void, std::string> HistoryManager::set_markdown_export_status(
    std::int64_t id, MarkdownExportStatus status, const std::optional<std::string>& path,
    const std::optional<std::string>& error, std::optional<std::int64_t> exported_at,
    const std::optional<std::string>& settings_json) const {
    // COALESCE keeps the stored settings when none are passed, which lets a job change the status
    // without resending its snapshot. Path, error and export time have no such protection: an
    // empty optional clears them.
    auto updated = execute(
        "UPDATE transcription_history SET markdown_export_status = ?1, markdown_export_path = ?2, "
        "markdown_export_error = ?3, markdown_exported_at = ?4, "
        "markdown_export_settings_json = COALESCE(?5, markdown_export_settings_json) "
        "WHERE id = ?6",
        {to_word(status), sqlite::text_or_null(path), sqlite::text_or_null(error),
         sqlite::integer_or_null(exported_at), sqlite::text_or_null(settings_json), id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    // An update that matches no row is not an SQL error, so an entry deleted in the meantime is
    // detected by the count. The change is announced after this check, once a row has really
    // changed.
    if (*updated == 0) {
        return std::unexpected(fmt::format("History entry not found: {}", id));
    }
    announce_history_updated("Failed to emit history-updated after Markdown export");
    return {};
}

std::expected<std::string, std::string> markdown_export_snapshot_json(
    const MarkdownExportSnapshot& snapshot) {
    // Refused up front because the replacement of invalid bytes in the dump below would silently
    // store a different path.
    if (!text::is_valid_utf8(snapshot.export_dir)) {
        return std::unexpected("path contains invalid UTF-8 characters");
    }
    // The ordered variant writes the keys in the order they are added, not sorted by name.
    nlohmann::ordered_json out;
    out["export_dir"] = snapshot.export_dir;
    out["content_source"] = settings::to_stored_name(snapshot.content_source);
    out["include_frontmatter"] = snapshot.include_frontmatter;
    out["filename"] = snapshot.filename;
    out["security_scoped_bookmark"] =
        snapshot.security_scoped_bookmark
            ? nlohmann::ordered_json(*snapshot.security_scoped_bookmark)
            : nlohmann::ordered_json(nullptr);
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<MarkdownExportSnapshot, std::string> parse_markdown_export_snapshot(
    std::string_view text) {
    MarkdownExportSnapshot out;
    // The readers hold references to the members of "out", so it must exist before them and stay
    // in place until the read ends. A missing bookmark and a null one both leave the optional
    // empty, while the other four keys are required. The filename is taken as it stands;
    // write_markdown_file checks its form.
    const std::array fields = {
        JsonField{"export_dir", true, into(out.export_dir, read_json_string)},
        JsonField{"content_source", true, into(out.content_source, read_content_source)},
        JsonField{"include_frontmatter", true, into(out.include_frontmatter, read_json_bool)},
        JsonField{"filename", true, into(out.filename, read_json_string)},
        JsonField{"security_scoped_bookmark", false,
                  into(out.security_scoped_bookmark, read_json_optional_string)},
    };
    auto read = read_json_text(
        text, [&](json::JsonSource& source) { return read_json_object(source, fields); });
    if (!read) {
        return std::unexpected(read.error());
    }
    return out;
}

// Lowercases letters and digits and turns each run of other characters into one hyphen: "Q3: Plan
// & budget" becomes "q3-plan-budget". Leading separators are dropped because a hyphen needs
// something before it. A title without letters or digits gives "dictation".
std::string markdown_export_slug(std::string_view display_title) {
    std::string slug;
    std::size_t chars = 0;
    bool last_was_separator = false;
    for (std::size_t at = 0; at < display_title.size() && chars < kMaxSlugChars;) {
        const std::size_t start = at;
        if (text::is_alphanumeric(text::next_char(display_title, at))) {
            // One character at a time, so a final sigma stays σ as in the names already written.
            const std::string lowered = text::to_lower(display_title.substr(start, at - start));
            slug += lowered;
            // Counted after lowering, since one character may become several. The limit is tested
            // before each character, so the last one added can carry the slug slightly past 40.
            chars += text::char_count(lowered);
            last_was_separator = false;
        } else if (!slug.empty() && !last_was_separator) {
            slug += '-';
            ++chars;
            last_was_separator = true;
        }
    }
    // A trailing hyphen remains when the title ends in punctuation or the limit falls right after
    // a separator.
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    return slug.empty() ? "dictation" : slug;
}

// The id separates entries that share a second and a title. Entry 12 at 15:06:07 on 4 March 2025,
// titled "Plan", gives "2025-03-04-150607-plan-history-12.md".
std::string markdown_export_file_name(std::int64_t id, std::int64_t timestamp,
                                      std::string_view display_title) {
    return fmt::format("{}-{}-history-{}.md", format_file_stamp(local_time_or_now(timestamp)),
                       markdown_export_slug(display_title), id);
}

// Returns a reference into the entry, which must outlive its use. Outside the raw source, the
// pasted text comes first, then the post-processed text, then the transcription. Presence decides,
// not content, so an empty pasted text still wins over the later choices.
const std::string& markdown_export_text(const MarkdownExportEntry& entry,
                                        MarkdownExportContentSource source) {
    if (source == MarkdownExportContentSource::Raw) {
        return entry.transcription_text;
    }
    if (entry.pasted_text) {
        return *entry.pasted_text;
    }
    if (entry.post_processed_text) {
        return *entry.post_processed_text;
    }
    return entry.transcription_text;
}

std::string compose_markdown_document(const MarkdownExportEntry& entry,
                                      const MarkdownExportSnapshot& snapshot) {
    // The same text feeds the word count and the body, so the two agree. Given the same entry,
    // snapshot and time zone, a valid timestamp yields identical bytes, which is what lets a
    // repeated export match the file already in place.
    const std::string& text = markdown_export_text(entry, snapshot.content_source);
    const std::string title = normalized_title(entry.display_title);
    std::string out;
    if (snapshot.include_frontmatter) {
        out += "---\n";
        out += fmt::format("title: {}\n", json_string(title));
        out += fmt::format("date: {}\n", format_rfc3339(local_time_or_now(entry.timestamp)));
        if (entry.duration_ms) {
            // A negative stored duration is written as 0.
            out += fmt::format("duration_ms: {}\n", std::max<std::int64_t>(*entry.duration_ms, 0));
        }
        out += fmt::format("word_count: {}\n", text::word_count(text));
        out += fmt::format("wim_dax_id: {}\n", entry.id);
        out += "source: wim_dax\n---\n\n";
    }
    out += fmt::format("# {}\n\n{}\n", title.empty() ? "Wim Dax note" : title, text::trim(text));
    return out;
}

std::expected<void, std::string> check_markdown_export_folder(const std::filesystem::path& folder) {
    return posix::check_user_folder(folder, "Wim Dax does not write exports to it");
}

// The folder must already exist; it is not created here. The folder and the name are checked
// before the temporary is made, so a refusal leaves nothing behind.
std::expected<void, std::string> write_markdown_file(const std::filesystem::path& folder,
                                                     const std::string& filename,
                                                     const std::string& document) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected("the Markdown export folder is unavailable");
    }
    if (auto trusted = check_markdown_export_folder(folder); !trusted) {
        return trusted;
    }
    if (!is_plain_file_name(filename)) {
        return std::unexpected("the Markdown export filename is invalid");
    }
    // The temporary sits in the target folder because a rename cannot cross file systems. mkostemp
    // replaces the X characters in this string, so afterwards it holds the real name needed for
    // the rename and the cleanup.
    std::string temporary = (folder / ".wim-dax-export-XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(os_error_text(errno));
    }
    auto written = write_and_sync(fd, document);
    ::close(fd);
    // Placed only after a complete, flushed write. A failure of either step reaches the cleanup
    // below, which removes the temporary.
    if (written) {
        written = place_temporary(temporary, folder / filename, document);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The note is in place; a folder that cannot be flushed only leaves its entry less durable.
    if (auto synced = sync_folder(folder); !synced) {
        log::warn(kLogTarget, "Could not flush the Markdown export folder: {}", synced.error());
    }
    return {};
}

void export_history_entry_markdown(const HistoryManager& manager, const MarkdownExportEntry& entry,
                                   bool selection_rewrite) {
    // The settings are fetched once and held in a local, so the reference below stays valid and
    // the checks see one consistent state.
    const auto current = manager.current_settings();
    const auto& settings = *current;
    // With export disabled the row is left untouched, while the later early exits record a status
    // that explains why no file exists.
    if (!settings::field::markdown_export_enabled(settings)) {
        return;
    }
    if (!settings::field::markdown_export_dir(settings)) {
        write_status(manager, entry.id, MarkdownExportStatus::Failed, std::nullopt,
                     "Markdown export is enabled, but its destination folder is not configured.",
                     std::nullopt, {});
        return;
    }
    MarkdownExportSnapshot snapshot{
        .export_dir = settings::field::markdown_export_dir(settings)->string(),
        .content_source = settings::field::markdown_export_content_source(settings),
        .include_frontmatter = settings::field::markdown_export_frontmatter(settings),
        .filename = markdown_export_file_name(entry.id, entry.timestamp, entry.display_title),
    };
    auto snapshot_json = markdown_export_snapshot_json(snapshot);
    if (!snapshot_json) {
        write_status(
            manager, entry.id, MarkdownExportStatus::Failed, std::nullopt,
            fmt::format("Could not prepare Markdown export settings: {}", snapshot_json.error()),
            std::nullopt, {});
        return;
    }
    const auto& text = markdown_export_text(entry, snapshot.content_source);
    // A skipped entry keeps its snapshot JSON along with the reason, so the file name and options
    // chosen at that time stay on record.
    if (auto reason = skip_reason(settings, entry, text, selection_rewrite)) {
        write_status(manager, entry.id, MarkdownExportStatus::Skipped, std::nullopt,
                     std::string(*reason), *snapshot_json,
                     "Failed to save Markdown export skip state");
        return;
    }
    start_markdown_export_job(manager, std::move(snapshot), entry, *snapshot_json);
}

void start_markdown_export_job(const HistoryManager& manager, MarkdownExportSnapshot snapshot,
                               MarkdownExportEntry entry, const std::string& snapshot_json) {
    // Built before the snapshot is moved into the job, because it reads two of the snapshot's
    // fields.
    auto target = std::filesystem::path(snapshot.export_dir) / snapshot.filename;
    auto pending =
        manager.set_markdown_export_status(entry.id, MarkdownExportStatus::Pending, target.string(),
                                           std::nullopt, std::nullopt, snapshot_json);
    // The pending mark is stored before the job is queued, so it cannot overwrite the job's final
    // status. If it cannot be stored, for instance because the entry is gone, no file is written.
    if (!pending) {
        log::error(kLogTarget, "Failed to mark Markdown export pending: {}", pending.error());
        return;
    }
    MarkdownExportJob job{manager, std::move(entry), std::move(snapshot), std::move(target)};
    // The job takes over the entry and the snapshot, so it does not depend on this function's
    // arguments, and settings changed in the meantime do not affect it.
    manager.run_blocking([job = std::move(job)] { run_markdown_export_job(job); });
}

void run_markdown_export_job(const MarkdownExportJob& job) {
    const std::string document = compose_markdown_document(job.entry, job.snapshot);
    const auto folder = std::filesystem::path(job.snapshot.export_dir);
    const std::string target = job.target_path.string();
    // The status updates below pass no settings JSON, which keeps the snapshot stored with the
    // pending mark. A failure keeps the target path beside the error, so the row shows where the
    // note was meant to go.
    auto written = write_markdown_file(folder, job.snapshot.filename, document);
    if (!written) {
        const std::string message =
            fmt::format("Could not write Markdown file: {}", written.error());
        log::error(kLogTarget, "Markdown export failed for history entry {}: {}", job.entry.id,
                   message);
        (void)job.manager.set_markdown_export_status(job.entry.id, MarkdownExportStatus::Failed,
                                                     target, message, std::nullopt, std::nullopt);
        return;
    }
    // Sets the export time, which the other status updates here leave null. If this update fails,
    // the note stays on disk while the row still says pending, and the log entry is the sign of
    // it.
    auto complete =
        job.manager.set_markdown_export_status(job.entry.id, MarkdownExportStatus::Complete, target,
                                               std::nullopt, now_seconds(), std::nullopt);
    if (!complete) {
        log::error(kLogTarget, "Markdown exported, but its history state could not be updated: {}",
                   complete.error());
        return;
    }
    log::info(kLogTarget, "Auto-exported Markdown for history entry {}", job.entry.id);
}

}  // namespace wim_dax::history
