#pragma once

// Markdown notes of history entries in the user's export folder: the decision taken when an
// entry is saved, the snapshot of the export settings kept in its row, the file's name and
// layout, and the write that never replaces a file it did not make.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_manager.h"
#include "settings/settings_enums.h"

namespace wim_dax::history {

struct MarkdownExportSnapshot {
    std::string export_dir;
    settings::MarkdownExportContentSource content_source =
        settings::MarkdownExportContentSource::Final;
    bool include_frontmatter = true;
    std::string filename;
    std::optional<std::string> security_scoped_bookmark;
};

// One compact object, keys in declaration order.
std::expected<std::string, std::string> markdown_export_snapshot_json(
    const MarkdownExportSnapshot& snapshot);
std::expected<MarkdownExportSnapshot, std::string> parse_markdown_export_snapshot(
    std::string_view text);

// The parts of an entry that its note is made of.
struct MarkdownExportEntry {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;
    std::string transcription_text;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> pasted_text;
    std::optional<std::int64_t> duration_ms;
    std::string display_title;
};

struct MarkdownExportJob {
    HistoryManager manager;
    MarkdownExportEntry entry;
    MarkdownExportSnapshot snapshot;
    std::filesystem::path target_path;
};

std::string markdown_export_slug(std::string_view display_title);
// "{date}-{slug}-history-{id}.md" with the local date and time of the timestamp.
std::string markdown_export_file_name(std::int64_t id, std::int64_t timestamp,
                                      std::string_view display_title);
// `raw`: the transcript; `final`: the pasted text, else the refined text, else the transcript.
const std::string& markdown_export_text(const MarkdownExportEntry& entry,
                                        settings::MarkdownExportContentSource source);
std::string compose_markdown_document(const MarkdownExportEntry& entry,
                                      const MarkdownExportSnapshot& snapshot);

// Decides, right after a save, whether the entry is exported; every outcome goes to its row.
void export_history_entry_markdown(const HistoryManager& manager, const MarkdownExportEntry& entry,
                                   bool selection_rewrite);

// Marks the entry pending and hands the write to the blocking pool.
void start_markdown_export_job(const HistoryManager& manager, MarkdownExportSnapshot snapshot,
                               MarkdownExportEntry entry, const std::string& snapshot_json);

// Writes the note and records `complete` or `failed`.
void run_markdown_export_job(const MarkdownExportJob& job);

// The sentence refusing an export folder that someone other than the user or root can change:
// the user's words would land where another can read, replace or redirect them.
std::expected<void, std::string> check_markdown_export_folder(const std::filesystem::path& folder);

// Places `document` as `folder`/`filename` through a temporary file made exclusively in the
// folder, flushed before it is renamed into place without replacing. An existing file with the
// same bytes counts as written; any other existing file stays untouched. The folder is checked
// as above first, at each write.
std::expected<void, std::string> write_markdown_file(const std::filesystem::path& folder,
                                                     const std::string& filename,
                                                     const std::string& document);

}  // namespace wim_dax::history
