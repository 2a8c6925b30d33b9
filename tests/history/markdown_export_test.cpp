/*
 * Follows a dictation entry on its way to a Markdown note: the choice of text, the skip rules, the
 * file name, the document and the write. The outcome is checked twice, in the notes folder and in
 * the markdown_export columns of the entry's row, which therefore has to exist before an export
 * runs. The row also keeps a JSON snapshot of the export settings and the file name. The retry
 * tests start from such a row, feed the snapshot back in and check which state allows a retry and
 * who wins when two run at once.
 */
#include "history/markdown_export.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "history/markdown_retry.h"
#include "history_fixture.h"
#include "settings/field/markdown_export_content_source.h"
#include "settings/field/markdown_export_dir.h"
#include "settings/field/markdown_export_enabled.h"

namespace wim_dax::history {
namespace {

using settings::MarkdownExportContentSource;
using test_support::HistoryTest;
using test_support::read_file;
using test_support::utc_seconds;
using test_support::write_file;

// 15:06:07 on 4 March 2025 at +01:00.
const std::int64_t kSavedAt = utc_seconds(2025, 3, 4, 14, 6, 7);
// Local date and time, the slug of the title and the entry's id, joined by hyphens. The id keeps
// apart two notes with the same title and second.
constexpr std::string_view kFileName = "2025-03-04-150607-weekly-plan-history-42.md";
// Made from weekly_plan(): the title's double space is reduced to one, the four words are those of
// the pasted text, and the date carries the local offset.
constexpr std::string_view kDocument =
    "---\n"
    "title: \"Weekly plan\"\n"
    "date: 2025-03-04T15:06:07+01:00\n"
    "duration_ms: 5400\n"
    "word_count: 4\n"
    "wim_dax_id: 42\n"
    "source: wim_dax\n"
    "---\n"
    "\n"
    "# Weekly plan\n"
    "\n"
    "Buy milk and eggs\n";

// Starts each test with export switched on and an existing, empty notes folder, so a test changes
// just the part it is about.
class MarkdownExportTest : public HistoryTest {
protected:
    MarkdownExportTest() {
        // In a POSIX TZ string the sign is reversed: CET-1 is one hour ahead of UTC. It names no
        // summer time, so 14:06:07 UTC becomes 15:06:07 on whatever date.
        home_.set_env("TZ", "CET-1");
        // The export does not create its folder. Without this line each write would fail as it
        // does in VanishedFolderFailsWithTheTargetPath.
        std::filesystem::create_directories(notes());
        change_settings([this](auto& s) {
            settings::field::markdown_export_enabled(s) = true;
            settings::field::markdown_export_dir(s) = notes();
        });
    }

    std::filesystem::path notes() const { return home_.root() / "notes"; }

    // The transcription and the pasted text differ in their first letter, so the note reveals
    // which of them was used.
    MarkdownExportEntry weekly_plan() const {
        return {.id = 42,
                .timestamp = kSavedAt,
                .transcription_text = "buy milk and eggs",
                .pasted_text = "Buy milk and eggs",
                .duration_ms = 5400,
                .display_title = "Weekly  plan"};
    }

    // A row for the entry, then the export decision for it.
    void export_entry(const MarkdownExportEntry& entry, bool selection_rewrite = false) {
        // The row gets just an id and a timestamp. The text and title of the note come from the
        // entry passed in, while the row receives the outcome.
        insert_row({{"id", entry.id}, {"timestamp", entry.timestamp}});
        export_history_entry_markdown(manager(), entry, selection_rewrite);
    }

    std::vector<std::string> notes_files() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(notes())) {
            names.push_back(item.path().filename().string());
        }
        // A directory_iterator returns entries in no particular order, so the names are sorted to
        // be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MarkdownExportTest, WritesTheNoteByteForByte) {
    export_entry(weekly_plan());
    // Comparing the whole listing also shows that no temporary file stays behind.
    EXPECT_EQ(notes_files(), std::vector<std::string>{std::string(kFileName)});
    EXPECT_EQ(read_file(notes() / kFileName), kDocument);
    EXPECT_EQ(text_column(42, "markdown_export_status"), "complete");
    EXPECT_EQ(text_column(42, "markdown_export_path"), (notes() / kFileName).string());
    EXPECT_EQ(text_column(42, "markdown_export_error"), std::nullopt);
    EXPECT_TRUE(integer_column(42, "markdown_exported_at").has_value());
    // The braces are doubled for fmt. The folder path goes in unescaped, which works as long as it
    // has no character that JSON would escape.
    EXPECT_EQ(text_column(42, "markdown_export_settings_json"),
              fmt::format(R"({{"export_dir":"{}","content_source":"final",)"
                          R"("include_frontmatter":true,"filename":"{}",)"
                          R"("security_scoped_bookmark":null}})",
                          notes().string(), kFileName));
}

// Each case starts from an entry that would be exported and spoils it in one or two ways. Where
// two rules apply, the expected message tells which is checked first.
TEST_F(MarkdownExportTest, SkipRulesApplyInOrder) {
    struct Case {
        const char* name;
        std::function<void(settings::AppSettings&)> settings;
        std::function<void(MarkdownExportEntry&)> entry;
        bool selection_rewrite;
        std::string status;
        std::optional<std::string> error;
    };
    // "Buy milk" has two words and is skipped, while the unchanged "Buy milk and eggs" has four
    // and is exported. An empty pasted text and a missing one are different states: the first was
    // delivered without content, the second was not delivered.
    const std::vector<Case> cases = {
        {"below the minimum", [](auto&) {}, [](auto& e) { e.pasted_text = "Buy milk"; }, false,
         "skipped", "Skipped because the dictation was below the minimum word count."},
        {"empty pasted text wins over refined text", [](auto&) {},
         [](auto& e) {
             // An empty string still counts as the selected text. Falling back to the refined text
             // would give five words and a finished export instead of a skip.
             e.pasted_text = "";
             e.post_processed_text = "a refined text of words";
         },
         false, "skipped", "Skipped because the selected export text was empty."},
        {"raw source, not delivered",
         [](auto& s) {
             // The raw text is present and long enough, but an entry that was never pasted is
             // skipped all the same.
             settings::field::markdown_export_content_source(s) = MarkdownExportContentSource::Raw;
         },
         [](auto& e) { e.pasted_text.reset(); }, false, "skipped",
         "Skipped because the text was not delivered to another app."},
        {"selection rewrite before undelivered", [](auto&) {},
         [](auto& e) {
             // Both the missing delivery and the selection rewrite would skip this entry. The
             // message about rewrites shows that this rule comes first.
             e.pasted_text.reset();
             e.post_processed_text = "one two three four";
         },
         true, "skipped",
         "Skipped because selection rewrites are excluded by the export settings."},
        {"four words are exported", [](auto&) {}, [](auto&) {}, false, "complete", std::nullopt},
        {"export off", [](auto& s) { settings::field::markdown_export_enabled(s) = false; },
         [](auto&) {}, false, "not_requested", std::nullopt},
        {"no folder", [](auto& s) { settings::field::markdown_export_dir(s).reset(); },
         [](auto&) {}, false, "failed",
         "Markdown export is enabled, but its destination folder is not configured."},
    };
    std::int64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings outlast a case, so the three that cases change are put back before c.settings
        // runs. Otherwise "export off" would also switch off the case after it.
        change_settings([&](auto& s) {
            settings::field::markdown_export_enabled(s) = true;
            settings::field::markdown_export_dir(s) = notes();
            settings::field::markdown_export_content_source(s) = MarkdownExportContentSource::Final;
            c.settings(s);
        });
        auto entry = weekly_plan();
        // The first case gets 101. A new id per case gives each one its own row and, where a note
        // is written, its own file name.
        entry.id = ++id;
        c.entry(entry);
        export_entry(entry, c.selection_rewrite);
        EXPECT_EQ(text_column(id, "markdown_export_status"), c.status);
        EXPECT_EQ(text_column(id, "markdown_export_error"), c.error);
        // Export switched off and a missing folder leave no snapshot. The one failed case in this
        // table is the missing folder, so "failed" is not in the condition.
        const bool snapshot_kept = c.status == "skipped" || c.status == "complete";
        EXPECT_EQ(text_column(id, "markdown_export_settings_json").has_value(), snapshot_kept);
    }
    // Of all the cases just the four-word one may leave a file.
    EXPECT_EQ(notes_files().size(), 1u);
}

TEST(MarkdownExport, SlugsKeepLettersAndNumbersOfAnyScript) {
    // Sixty letters are cut to 40. U+0130 becomes an i with a separate dot mark, which stays in
    // the slug. In the case with stray bytes the literal is split because a and b are hex digits
    // and would otherwise become part of the escape before them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Weekly plan: Q3 / budget!", "weekly-plan-q3-budget"},
        {"  ", "dictation"},
        {"!!!", "dictation"},
        {"\u00dcn\u00efcode Stra\u00dfe 2024", "\u00fcn\u00efcode-stra\u00dfe-2024"},
        {std::string(60, 'A'), std::string(40, 'a')},
        {"\u0130stanbul", "i\u0307stanbul"},
        {"\u039f\u0394\u039f\u03a3 \u0399", "\u03bf\u03b4\u03bf\u03c3-\u03b9"},  // σ, not final ς
        {"\xff"
         "a\xe2\x82"
         "b\xc3",
         "a-b"},  // stray bytes separate as punctuation does
        {"--a--b--", "a-b"},
    };
    for (const auto& [title, slug] : cases) {
        EXPECT_EQ(markdown_export_slug(title), slug) << title;
    }
}

TEST(MarkdownExport, DocumentVariants) {
    test::TempHome home;
    home.set_env("TZ", "UTC0");
    // Edge values: timestamp 0 gives the start of 1970, a duration of -5 is written as 0, and the
    // text loses the space around it. The blank title stays empty in the frontmatter, while the
    // heading falls back to "Wim Dax note".
    MarkdownExportEntry entry{.id = 7,
                              .timestamp = 0,
                              .transcription_text = "  raw words \n",
                              .duration_ms = -5,
                              .display_title = "  "};
    MarkdownExportSnapshot snapshot{.content_source = MarkdownExportContentSource::Raw};
    EXPECT_EQ(
        compose_markdown_document(entry, snapshot),
        "---\ntitle: \"\"\ndate: 1970-01-01T00:00:00+00:00\nduration_ms: 0\n"
        "word_count: 2\nwim_dax_id: 7\nsource: wim_dax\n---\n\n# Wim Dax note\n\nraw words\n");
    // A missing duration drops its line altogether, unlike the negative one above, which is
    // written as 0.
    entry.duration_ms.reset();
    // The tab becomes a space in both places, but the quotes are escaped only in the frontmatter,
    // where the title is a quoted string. The heading shows them as they are.
    entry.display_title = "Say \"hi\"\tnow";
    snapshot.include_frontmatter = false;
    EXPECT_EQ(compose_markdown_document(entry, snapshot), "# Say \"hi\" now\n\nraw words\n");
    snapshot.include_frontmatter = true;
    EXPECT_EQ(compose_markdown_document(entry, snapshot).find("duration_ms"), std::string::npos);
    EXPECT_NE(compose_markdown_document(entry, snapshot).find("title: \"Say \\\"hi\\\" now\"\n"),
              std::string::npos);
}

TEST_F(MarkdownExportTest, VanishedFolderFailsWithTheTargetPath) {
    std::filesystem::remove_all(notes());
    export_entry(weekly_plan());
    EXPECT_EQ(text_column(42, "markdown_export_status"), "failed");
    EXPECT_EQ(text_column(42, "markdown_export_error"),
              "Could not write Markdown file: the Markdown export folder is unavailable");
    // The target path is stored although nothing was written, so the row says where the note was
    // meant to go.
    EXPECT_EQ(text_column(42, "markdown_export_path"), (notes() / kFileName).string());
}

TEST_F(MarkdownExportTest, ExistingFilesAreNeverReplaced) {
    // A file with exactly the content about to be written counts as a finished export, so
    // repeating an export that had already reached the disk does no harm.
    write_file(notes() / kFileName, std::string(kDocument));
    export_entry(weekly_plan());
    EXPECT_EQ(text_column(42, "markdown_export_status"), "complete");

    std::string changed(kDocument);
    // Replaces the final newline, so the length stays the same and just the content differs. A
    // comparison by size would take this file for the finished note.
    changed.back() = '!';
    auto other = weekly_plan();
    other.id = 43;
    const std::string other_name = "2025-03-04-150607-weekly-plan-history-43.md";
    write_file(notes() / other_name, changed);
    export_entry(other);
    EXPECT_EQ(text_column(43, "markdown_export_status"), "failed");
    EXPECT_EQ(text_column(43, "markdown_export_error"),
              "Could not write Markdown file: File exists (os error 17)");
    EXPECT_EQ(read_file(notes() / other_name), changed);
    EXPECT_EQ(notes_files(), (std::vector<std::string>{std::string(kFileName), other_name}));
}

TEST_F(MarkdownExportTest, FileNameMustBeOnePlainComponent) {
    // An empty name, the two dot names, a subfolder and an absolute path. The last matters because
    // joining a folder with an absolute path drops the folder, so the note would land outside it.
    for (const std::string name : {"", ".", "..", "a/b.md", "/abs.md"}) {
        EXPECT_EQ(write_markdown_file(notes(), name, "x"),
                  std::unexpected(std::string("the Markdown export filename is invalid")))
            << name;
    }
    EXPECT_TRUE(notes_files().empty());
}

// Starts from rows that look as a failed export leaves them, without running the first export.
class MarkdownRetryTest : public MarkdownExportTest {
protected:
    // Here the row carries the title, text and duration itself, because a retry works from the
    // stored entry. Without a snapshot the settings column is NULL.
    std::int64_t failed_export(const std::optional<std::string>& snapshot_json) {
        return insert_row({{"id", std::int64_t{42}},
                           {"timestamp", kSavedAt},
                           {"display_title", "Weekly  plan"},
                           {"pasted_text", "Buy milk and eggs"},
                           {"duration_ms", std::int64_t{5400}},
                           {"markdown_export_status", "failed"},
                           {"markdown_export_settings_json", sqlite::text_or_null(snapshot_json)}});
    }

    // Leaves out security_scoped_bookmark, which the export itself writes as null. Reading a
    // snapshot must accept its absence.
    std::string snapshot_json() const {
        return fmt::format(R"({{"export_dir":"{}","content_source":"final",)"
                           R"("include_frontmatter":true,"filename":"{}"}})",
                           notes().string(), kFileName);
    }

    // Reads the row anew on each call, so changes made with execute are seen. A missing entry
    // throws and ends the test.
    HistoryEntry entry(std::int64_t id) { return manager().get_entry(id).value().value(); }
};

TEST_F(MarkdownRetryTest, InterruptedExportIsRetriedToComplete) {
    const std::string json = snapshot_json();
    const auto id = failed_export(json);
    // The state left when the program stops in the middle of an export. It cannot be retried as it
    // is; init_database first turns it into a failed one with the message checked below.
    execute("UPDATE transcription_history SET markdown_export_status = 'pending'");
    ASSERT_TRUE(manager().init_database().has_value());  // what the next start does
    EXPECT_EQ(text_column(id, "markdown_export_error"),
              "Export was interrupted before completion. Retry it from History.");
    // Edited after the failure: the new title goes into the note, the old file name stays.
    execute("UPDATE transcription_history SET display_title = 'Weekly plan, edited'");
    ASSERT_TRUE(retry_failed_markdown_exports(manager(), entry(id)).has_value());
    EXPECT_EQ(text_column(id, "markdown_export_status"), "complete");
    EXPECT_EQ(text_column(id, "markdown_export_error"), std::nullopt);
    EXPECT_NE(read_file(notes() / kFileName).find("# Weekly plan, edited\n"), std::string::npos);
    // The retry stores the snapshot in its own written form, so the expected text is the input
    // parsed and written again, not the input itself.
    EXPECT_EQ(text_column(id, "markdown_export_settings_json"),
              markdown_export_snapshot_json(parse_markdown_export_snapshot(json).value()).value());
}

TEST_F(MarkdownRetryTest, RetryRefusals) {
    const auto none = failed_export(std::nullopt);
    EXPECT_EQ(retry_failed_markdown_exports(manager(), entry(none)).error(),
              "This entry has no saved export settings. Create a new dictation after "
              "configuring Markdown export.");
    // The same row now has a snapshot, but one without a file name. It must be refused and not
    // completed with a newly made name.
    execute(
        fmt::format("UPDATE transcription_history SET markdown_export_settings_json = "
                    "'{{\"export_dir\":\"/x\",\"content_source\":\"final\","
                    "\"include_frontmatter\":true}}'"));
    const auto unreadable = retry_failed_markdown_exports(manager(), entry(none));
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_TRUE(unreadable.error().starts_with(
        "Could not read saved export settings: missing field `filename`"))
        << unreadable.error();
    execute("UPDATE transcription_history SET markdown_export_status = 'complete'");
    // The snapshot is still unreadable at this point, yet the answer is about the status, so the
    // status is checked before the settings.
    EXPECT_EQ(retry_failed_markdown_exports(manager(), entry(none)).error(),
              "Only failed Markdown exports can be retried.");
    EXPECT_EQ(text_column(none, "markdown_export_status"), "complete");
}

TEST_F(MarkdownRetryTest, OfTwoRetriesOfOneEntryOneClaimWins) {
    const auto id = failed_export(snapshot_json());
    // Read once while the row is still failed and given to both threads. Each sees an entry that
    // looks retryable, so what decides must be the claim on the row in the database.
    const HistoryEntry stale = entry(id);
    // Holds each thread until the other has arrived, so that both retries begin at nearly the same
    // time.
    std::barrier start(2);
    std::array<std::expected<void, std::string>, 2> results;
    std::vector<std::jthread> threads;
    for (auto& result : results) {
        // Each thread writes to its own element of `results`, so the array needs no lock.
        threads.emplace_back([&] {
            start.arrive_and_wait();
            result = retry_failed_markdown_exports(manager(), stale);
        });
    }
    // Destroying the jthreads joins them. The results may not be read before that.
    threads.clear();
    const auto wins = std::ranges::count_if(results, [](const auto& r) { return r.has_value(); });
    EXPECT_EQ(wins, 1);
    for (const auto& result : results) {
        if (!result) {
            EXPECT_EQ(result.error(),
                      "This Markdown export is already pending, completed, or no longer "
                      "retryable.");
        }
    }
    // The losing retry must not overwrite the outcome of the one that won.
    EXPECT_EQ(text_column(id, "markdown_export_status"), "complete");
}

TEST_F(MarkdownRetryTest, ClearingTheFolderAuthorization) {
    // No bookmark file exists yet, and clearing still succeeds. The second call below finds one
    // and has to delete it.
    EXPECT_TRUE(clear_markdown_export_bookmark().has_value());
    write_file(data_dir() / "markdown-export-bookmark", "token");
    EXPECT_TRUE(clear_markdown_export_bookmark().has_value());
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "markdown-export-bookmark"));
}

}  // namespace
}  // namespace wim_dax::history
