/*
 * Feeds transcripts and snippets to the expansion code and compares the text, the matched
 * triggers, the slots and the limit flag. Nearly all expected dates and times rest on one fixed
 * moment, so they do not depend on the day of the run. The middle tests cover protected values,
 * the output limit and locale formats. The last ones ask which local data a transcript needs and
 * read it through a headless desktop that counts accesses.
 */
#include "text_rules/snippet_expansion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_home.h"
#include "text_rules/desktop_text.h"
#include "text_rules/regex.h"
#include "text_rules/snippet_dates.h"

namespace wim_dax::text_rules {
namespace {

using settings::Snippet;
using namespace std::chrono;

Snippet key(std::string trigger, std::string expansion, bool enabled = true) {
    // Members are initialised in the order written, so the id copies the trigger before the next
    // member moves it away.
    return {.id = "id_" + trigger,
            .trigger = std::move(trigger),
            .expansion = std::move(expansion),
            .enabled = enabled};
}

// 2025-03-07 15:07 at UTC+01:00.
OffsetDateTime friday_afternoon() {
    // The first member is the UTC moment, 14:07; the one-hour offset turns it into 15:07 local
    // time.
    return {sys_days(year(2025) / March / 7) + hours(14) + minutes(7), hours(1)};
}

// The selection and value protection stay at their defaults. The table relies on both: a selection
// placeholder inserts nothing, and no slots appear.
SnippetExpansionContext fixed_context() {
    return {.clipboard_text = "CLIP", .locale = "en", .now = friday_afternoon()};
}

struct ExpansionCase {
    const char* name;
    std::string text;
    std::vector<Snippet> snippets;
    std::string expected;
    // Triggers as spelled in the snippet, not in the transcript, with one entry per match: "email"
    // matched by "Email!" is recorded as "Email!".
    std::vector<std::string> triggers;
};

TEST(PhraseKeyExpansion, TableOfEdgeCases) {
    // Placeholder names are trimmed but case-sensitive. An unknown name is written back without
    // its outer spaces, so "{{ Date }}" becomes "{{Date}}", and an unclosed "{{" stays as typed.
    const std::vector<ExpansionCase> cases = {
        {"trailing period carried over",
         "my email.",
         {key("my email", "a@b.c")},
         "a@b.c.",
         {"my email"}},
        {"both parentheses kept",
         "(my email)",
         {key("my email", "a@b.c")},
         "(a@b.c)",
         {"my email"}},
        {"trigger holding the period adds none",
         "my email.",
         {key("my email.", "a@b.c")},
         "a@b.c",
         {"my email."}},
        {"longer trigger wins",
         "new line please",
         {key("new line", "\\n"), key("new line please", "NL!")},
         "NL!",
         {"new line please"}},
        {"earlier of equal normalised triggers wins",
         "email",
         {key("Email!", "first"), key("email", "second")},
         "first",
         {"Email!"}},
        {"spaces and line breaks flattened with a match",
         "hi\nmy email  now",
         {key("my email", "a@b.c")},
         "hi a@b.c now",
         {"my email"}},
        {"spaces and line breaks flattened without a match",
         "one\n\ntwo   three",
         {key("my email", "a@b.c")},
         "one two three",
         {}},
        {"blank transcript unchanged", " \n\t ", {key("my email", "a@b.c")}, " \n\t ", {}},
        {"punctuation-only trigger word never matches", "a - b", {key("a - b", "x")}, "a - b", {}},
        {"disabled key not applied", "sig", {key("sig", "Regards", false)}, "sig", {}},
        {"repeated triggers all recorded",
         "sig and sig",
         {key("sig", "R")},
         "R and R",
         {"sig", "sig"}},
        {"trimmed date name", "d", {key("d", "{{ date }}")}, "March 7, 2025", {"d"}},
        {"time in the locale", "t", {key("t", "{{time}}")}, "3:07 PM", {"t"}},
        {"date with a format", "d", {key("d", "{{date: %A %-d %B}}")}, "Friday 7 March", {"d"}},
        {"time with a format", "t", {key("t", "{{ time:%H.%M }}")}, "15.07", {"t"}},
        {"unknown conversion written as typed",
         "d",
         {key("d", "{{date:%Q %Y}}")},
         "%Q 2025",
         {"d"}},
        {"names are case-sensitive", "d", {key("d", "{{ Date }}")}, "{{Date}}", {"d"}},
        {"clipboard with a colon is no clipboard",
         "c",
         {key("c", "{{clipboard:x}}")},
         "{{clipboard:x}}",
         {"c"}},
        {"unclosed braces stay", "d", {key("d", "{{date")}, "{{date", {"d"}},
        {"scanning goes on after a closed name",
         "d",
         {key("d", "{{time}} {{date")},
         "3:07 PM {{date",
         {"d"}},
        {"clipboard inserted",
         "paste it",
         {key("paste it", "<{{clipboard}}>")},
         "<CLIP>",
         {"paste it"}},
        {"absent selection inserts nothing",
         "sel",
         {key("sel", "[{{selected_text}}]")},
         "[]",
         {"sel"}},
    };
    for (const auto& c : cases) {
        // All rows share the same assertion lines, so the trace is what tells a reader which row
        // failed.
        SCOPED_TRACE(c.name);
        const SnippetExpansion result = expand_snippets(c.text, c.snippets, fixed_context());
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.matched_triggers, c.triggers);
        // Without value protection even the clipboard text goes straight into the result, so no
        // row may leave a slot.
        EXPECT_TRUE(result.slots.empty());
        EXPECT_FALSE(result.limit_exceeded);
    }
}

// With protection on, the text carries tokens and the slots map each token to its real value. The
// clipboard is used twice here and must get two different tokens.
TEST(PhraseKeyExpansion, ProtectedValuesBecomeDistinctSlotTokens) {
    SnippetExpansionContext context = fixed_context();
    context.protect_values = true;
    context.selected_text = "picked";
    const SnippetExpansion result = expand_snippets(
        "twice please", {key("twice", "{{clipboard}}/{{clipboard}}/{{selected_text}}")}, context);

    const Regex token = Regex::compile_fixed("^__WIM_DAX_LOCAL_SLOT_[0-9a-f]{32}__$");
    // This must hold before the suffix is cut off below, since removing more characters than the
    // view has is undefined.
    ASSERT_TRUE(result.text.ends_with(" please")) << result.text;
    std::vector<std::string> parts;
    std::string_view tokens(result.text);
    tokens.remove_suffix(std::string_view(" please").size());
    // Each pass takes the text up to a slash. The last token has no slash after it and is added
    // after the loop, which makes three parts.
    for (std::size_t slash; (slash = tokens.find('/')) != std::string_view::npos;) {
        parts.emplace_back(tokens.substr(0, slash));
        tokens.remove_prefix(slash + 1);
    }
    parts.emplace_back(tokens);
    ASSERT_EQ(parts.size(), 3u);
    for (const auto& part : parts) {
        EXPECT_TRUE(token.matches(part)) << part;
    }
    EXPECT_NE(parts[0], parts[1]);
    ASSERT_EQ(result.slots.size(), 3u);
    EXPECT_EQ(result.slots.at(parts[0]), "CLIP");
    EXPECT_EQ(result.slots.at(parts[1]), "CLIP");
    EXPECT_EQ(result.slots.at(parts[2]), "picked");
    // The version and variant digits of a random UUID.
    const std::string hex = parts[0].substr(21, 32);
    // The 32 digits start after the 21-character prefix. Grouped as 8-4-4-4-12, digit 12 opens the
    // third group and holds the version, and digit 16 opens the fourth and holds the variant.
    EXPECT_EQ(hex[12], '4');
    EXPECT_THAT(std::string("89ab"), testing::HasSubstr(std::string(1, hex[16])));
}

// Exactly the limit is accepted and one character more is refused. A refusal gives back the
// transcript as it was, with no triggers and no slots, rather than a shortened expansion.
TEST(PhraseKeyExpansion, OutputLimitCountsSlotValues) {
    const std::string at_limit(kSnippetOutputLimit, 'x');
    const std::string over_limit(kSnippetOutputLimit + 1, 'x');
    const auto expand = [](const std::string& expansion, std::optional<std::string> clipboard) {
        return expand_snippets("big", {key("big", expansion)},
                               {.clipboard_text = std::move(clipboard), .protect_values = true});
    };

    EXPECT_FALSE(expand(at_limit, std::nullopt).limit_exceeded);
    EXPECT_EQ(expand(at_limit, std::nullopt).text.size(), kSnippetOutputLimit);
    const SnippetExpansion over = expand(over_limit, std::nullopt);
    EXPECT_TRUE(over.limit_exceeded);
    EXPECT_EQ(over.text, "big");
    EXPECT_TRUE(over.matched_triggers.empty());

    // The token is short; its value is what counts.
    EXPECT_FALSE(expand("{{clipboard}}", at_limit).limit_exceeded);
    const SnippetExpansion slot_over = expand("{{clipboard}}", over_limit);
    EXPECT_TRUE(slot_over.limit_exceeded);
    EXPECT_EQ(slot_over.text, "big");
    EXPECT_TRUE(slot_over.slots.empty());

    // Every appended piece and word is counted with one separating space after it.
    const std::string piece(kSnippetOutputLimit - 3, 'x');
    // The piece and its space count as the limit minus 2. "a" and its space then reach the limit
    // exactly, while "ab" goes one over, although the joined text would just fit.
    const SnippetExpansion with_word = expand_snippets("big a", {key("big", piece)}, {});
    EXPECT_FALSE(with_word.limit_exceeded);
    EXPECT_EQ(with_word.text, piece + " a");
    const SnippetExpansion word_over = expand_snippets("big ab", {key("big", piece)}, {});
    EXPECT_TRUE(word_over.limit_exceeded);
    EXPECT_EQ(word_over.text, "big ab");
}

TEST(PhraseKeyExpansion, DateAndTimeFormatsPerLocale) {
    struct LocaleCase {
        std::optional<std::string_view> locale;
        const char* date;
        const char* time;
    };
    // Locale case does not matter, and "en-US-x" follows "en-US". "en-au" does not inherit from
    // "en": it gets the ISO date and 24-hour time, as do an empty, unknown or absent locale.
    const LocaleCase cases[] = {
        {"en", "March 7, 2025", "3:07 PM"},
        {"EN-US", "March 7, 2025", "3:07 PM"},
        {"en-US-x", "March 7, 2025", "3:07 PM"},
        {"en-GB", "7 March 2025", "15:07"},
        {"de", "07.03.2025", "15:07"},
        {"de-AT", "07.03.2025", "15:07"},
        {"fr", "07/03/2025", "15:07"},
        {"pt-BR", "07/03/2025", "15:07"},
        {"zh-Hans", "2025年3月7日", "15:07"},
        {"ja-JP", "2025年3月7日", "15:07"},
        {"ko-KR", "2025년 3월 7일", "15:07"},
        {"en-au", "2025-03-07", "15:07"},
        {"e", "2025-03-07", "15:07"},
        {"", "2025-03-07", "15:07"},
        {std::nullopt, "2025-03-07", "15:07"},
    };
    for (const auto& c : cases) {
        // An absent locale is shown as "(none)" to tell it from the empty one in the trace.
        SCOPED_TRACE(std::string(c.locale.value_or("(none)")));
        EXPECT_EQ(format_snippet_date(friday_afternoon(), c.locale), c.date);
        EXPECT_EQ(format_snippet_time(friday_afternoon(), c.locale), c.time);
    }
}

TEST(PhraseKeyExpansion, FixedTimeIgnoresTheProcessTimeZone) {
    wim_dax::test::TempHome home;
    home.set_env("TZ", "America/New_York");
    // The C library picks up the changed variable here; the fixed +01:00 moment must still print
    // as 15:07.
    tzset();
    EXPECT_EQ(format_date_time(friday_afternoon(), "%Y-%m-%d %H:%M %z"), "2025-03-07 15:07 +0100");
    // A moment given in the local offset keeps the zone's own name.
    const OffsetDateTime local{friday_afternoon().instant, -hours(5)};
    // 14:07 UTC less five hours is 09:07. New York is still on standard time on 7 March, so the
    // offset matches the process zone and %Z can print its name.
    EXPECT_EQ(format_date_time(local, "%H:%M %Z"), "09:07 EST");
    // The zone belongs to the whole process, so it is dropped and read again before later tests
    // run.
    home.unset_env("TZ");
    tzset();
}

TEST(PhraseKeyExpansion, LogsEachAppliedKey) {
    wim_dax::test::LogCapture logs;
    expand_snippets("sig", {key("sig", "Kind regards")}, {});
    // "Kind regards" has 12 characters, counting the space; the log gives the length and not the
    // expansion itself.
    EXPECT_EQ(logs.count(log::Level::Debug, "Snippet expanded: 'sig' (12 output characters)"), 1u);
}

TEST(PhraseKeyExpansion, LocalDataUseFollowsAppliedTriggersAlsoThroughDisabledTwins) {
    const std::vector<Snippet> snippets = {
        key("sig", "Regards"), key("SIG", "{{ clipboard }}", false),
        key("quote", "> {{selected_text}}"), key("unused", "{{clipboard}}")};
    // The enabled "sig" needs no clipboard, but the disabled "SIG" has the same normalised trigger
    // and does, so the answer is yes. "unused" does not count, because its trigger is not in the
    // transcript.
    const SnippetLocalDataUse sig = snippets_use_clipboard("sig", snippets);
    EXPECT_TRUE(sig.uses_clipboard);
    EXPECT_FALSE(sig.uses_selected_text);
    const SnippetLocalDataUse quote = snippets_use_clipboard("quote this", snippets);
    EXPECT_FALSE(quote.uses_clipboard);
    EXPECT_TRUE(quote.uses_selected_text);
    const SnippetLocalDataUse none = snippets_use_clipboard("nothing here", snippets);
    EXPECT_FALSE(none.uses_clipboard || none.uses_selected_text);
    // A "{{" without a later "}}" ends the scan.
    EXPECT_FALSE(snippets_use_clipboard("x", {key("x", "{{ {{clipboard")}).uses_clipboard);
}

TEST(PhraseKeyExpansion, ClipboardAndSelectionAreReadOnlyWhenAsked) {
    HeadlessDesktopText desktop;
    desktop.set_clipboard(std::string("copied"));
    EXPECT_EQ(read_clipboard_text(false, desktop), std::nullopt);
    EXPECT_EQ(desktop.clipboard_reads(), 0u);
    EXPECT_EQ(read_clipboard_text(true, desktop), "copied");
    desktop.set_clipboard(std::string());
    EXPECT_EQ(read_clipboard_text(true, desktop), std::nullopt);
    desktop.set_clipboard(std::unexpected("The clipboard is not available."));
    EXPECT_EQ(read_clipboard_text(true, desktop), std::nullopt);
    // Three reads were asked for: the copied text, the empty clipboard and the failing one. The
    // last two both come back as no text.
    EXPECT_EQ(desktop.clipboard_reads(), 3u);

    EXPECT_EQ(selected_text_for_snippets("at start", desktop), "at start");
    EXPECT_EQ(desktop.selection_captures(), 0u);
    EXPECT_EQ(selected_text_for_snippets(std::nullopt, desktop), std::nullopt);
    desktop.set_selection(std::string("fresh"));
    EXPECT_EQ(selected_text_for_snippets(std::nullopt, desktop), "fresh");
    // Text captured at the start is used without a new capture. The two calls without it each
    // capture once, the first finding no selection.
    EXPECT_EQ(desktop.selection_captures(), 2u);
}

}  // namespace
}  // namespace wim_dax::text_rules
