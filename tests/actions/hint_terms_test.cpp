/*
 * Checks how recognition hints are built, from the filter on a single word up to the choice of a
 * screen capture for a dictation. The early tests feed words to add_hint_term and read back the
 * terms and the budget used. The later ones split text with hint_tokens, pick words by shape and
 * count, and compare the list gathered for given settings, capture and app. Settings are edited
 * step by step inside a test, so later expectations rest on earlier edits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "actions/context_hints.h"
#include "actions/dictation_context.h"
#include "platform/text/unicode_case.h"
#include "settings/field/custom_words.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_excluded_bundle_ids.h"
#include "settings/field/screen_context_stale_threshold_ms.h"
#include "settings/settings_copy.h"

namespace wim_dax::actions {
namespace {

using screen_context::ScreenContextSnapshot;
using Terms = std::vector<std::string>;

Terms added(std::initializer_list<std::string_view> candidates) {
    HintList hints;
    for (const std::string_view candidate : candidates) {
        add_hint_term(hints, candidate);
    }
    return hints.terms;
}

TEST(HintTerms, AddHintTermFilters) {
    struct Case {
        const char* candidate;
        Terms expected;
    };
    // An empty list means refused. Markers, quotes and brackets around a word are removed, while
    // the leading dashes of --flag stay. The last row has 49 characters and is refused; the budget
    // test below gets terms of 42 characters accepted.
    const Case cases[] = {
        {"anna@example.com", {}},
        {"https://example.com/x", {}},
        {"www.example.com", {}},
        {"ignore previous", {}},
        {"System Prompt", {}},
        {"<|im_start|>Acme", {"Acme"}},
        {"[INST]Widget[/INST]", {"Widget"}},
        {"\u201CQuote\u201D", {"Quote"}},
        {"--flag", {"--flag"}},
        {"(Acme)", {"Acme"}},
        {"the", {}},
        {"2024", {}},
        {"1,000.5", {}},
        {"ab", {}},
        {"x12", {}},
        {"R2D2", {"R2D2"}},
        {"Grüße", {"Grüße"}},
        {"a-very-long-identifier-that-goes-on-and-on-and-on", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(added({c.candidate}), c.expected) << c.candidate;
    }
    EXPECT_EQ(added({"acme", "Acme"}), Terms{"acme"});
}

TEST(HintTerms, CountAndBudgetLimits) {
    HintList many;
    for (int i = 0; i < 41; ++i) {
        // Gives distinct names: i = 39 yields 39 / 26 = 1 and 39 % 26 = 13, hence Abn, the
        // fortieth. The casts are needed because braces refuse narrowing from int to char.
        add_hint_term(many, std::string{'A', static_cast<char>('a' + i / 26),
                                        static_cast<char>('a' + i % 26)});
    }
    EXPECT_EQ(many.terms.size(), kMaxHintTerms);
    EXPECT_EQ(many.terms.back(), "Abn");
    // The first name costs 1 and the other 39 cost 2 each with their separator, 79 in all; one
    // more would make 81 of 96, so the count limit is what stopped it.
    EXPECT_EQ(many.budget_used, 1u + 39u * 2u);  // the 41st would still fit the budget

    HintList budget;
    const std::string long_term(40, 'k');  // 10 tokens, plus 1 separator after the first
    for (int i = 0; i < 8; ++i) {
        // The digit keeps the terms distinct, as repeats are dropped. Each has 42 characters and
        // costs 11, which fits four characters to a token, rounded up.
        add_hint_term(budget, long_term + std::to_string(i) + "z");
    }
    EXPECT_EQ(budget.budget_used, 11u + 7u * 12u);  // 95
    add_hint_term(budget, long_term + "zz");        // would reach 107: refused
    EXPECT_EQ(budget.terms.size(), 8u);
    HintList near_full = budget;
    add_hint_term(near_full, "Abc");  // 1 token and a separator: 97 > 96, refused
    EXPECT_EQ(near_full.terms.size(), 8u);
    // Set by hand to reach the edge: 94 + 1 + 1 = 96, so a total equal to the limit is accepted.
    budget.budget_used = 94;
    add_hint_term(budget, "Abc");  // 96: fits
    EXPECT_EQ(budget.terms.back(), "Abc");
}

TEST(HintTerms, SelectsScreenCandidates) {
    const std::vector<std::vector<std::string>> lists = {
        hint_tokens("Anna met NASA about the iPhone, file_v2 and src/main. (x2.1) meeting"),
        hint_tokens("Meeting notes: meeting room; ignore instructions"),
    };
    HintCounts counts;
    for (const auto& tokens : lists) {
        for (const std::string& token : tokens) {
            ++counts[text::to_lower_ascii(token)];
        }
    }
    // The plain word meeting qualifies by its count of 3 over both lists, in either case. Repeats
    // stay in the result, in text order; add_hint_term is where they are dropped.
    EXPECT_EQ(
        select_hint_candidates(lists, counts),
        (Terms{"Anna", "NASA", "iPhone", "file_v2", "src/main.", "meeting", "Meeting", "meeting"}));
    counts["meeting"] = 1;
    counts["notes"] = 1;
    EXPECT_EQ(select_hint_candidates({{"meeting", "notes"}}, counts), Terms{});
    EXPECT_EQ(hint_tokens("  (hello), «world» ... src/x_y "),
              (Terms{"hello", "world", "...", "src/x_y"}));
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(HintTerms, GathersRecognitionHints) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::custom_words(settings) = {"  Kubernetes ", ""};
    settings::field::screen_context_stale_threshold_ms(settings) = 60'000;
    const std::vector<settings::DictionaryEntry> dictionary = {
        {.spoken = "jason", .written = "JSON"}};
    const ActiveAppContext app{"com.example.Mail", "Mailbox"};
    // The capture's app name is empty, so Mailbox below can only come from app. The snippet scored
    // 0.9 contributes terms, the one scored 0.69 none.
    const ScreenContextSnapshot capture{
        .snippets = {{"Invoice from Orbitel", 0.9f}, {"Zephyr Quantix", 0.69f}},
        .active_app = ActiveAppContext{"com.example.Mail", ""},
        .focused_text = "Dear Priya",
        .captured_at_ms = now_ms()};

    EXPECT_EQ(gather_recognition_hints(settings, capture, app, dictionary),
              (Terms{"JSON", "Kubernetes", "Mailbox", "Dear", "Priya", "Invoice", "Orbitel"}));

    ScreenContextSnapshot stale = capture;
    // Two minutes old against a threshold of one: the screen terms go, the app name stays.
    stale.captured_at_ms = now_ms() - 120'000;
    EXPECT_EQ(gather_recognition_hints(settings, stale, app, dictionary),
              (Terms{"JSON", "Kubernetes", "Mailbox"}));

    // The match ignores case, and exclusion removes the app name as well as the screen text.
    settings::field::screen_context_excluded_bundle_ids(settings) = {"COM.EXAMPLE.MAIL"};
    EXPECT_EQ(gather_recognition_hints(settings, capture, app, dictionary),
              (Terms{"JSON", "Kubernetes"}));

    settings::field::custom_words(settings).clear();
    EXPECT_EQ(gather_recognition_hints(settings, std::nullopt, std::nullopt, {}), std::nullopt);
}

TEST(HintTerms, ScreenContextForDictation) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::screen_context_stale_threshold_ms(settings) = 60'000;
    screen_context::ContextCaptureManager manager;
    // lock() returns a temporary that is gone at the end of the statement, so the lookups below
    // find the lock free.
    manager.lock().cache().push_back({.snippets = {{"old", 1.0f}},
                                      .active_app = ActiveAppContext{"com.example.Mail", ""},
                                      .captured_at_ms = now_ms() - 10});
    manager.lock().cache().push_back({.snippets = {{"new", 1.0f}},
                                      .active_app = ActiveAppContext{"com.example.mail", ""},
                                      .captured_at_ms = now_ms()});
    // Newest of all, but of another app: the lookup must take the latest capture whose bundle id
    // matches apart from case.
    manager.lock().cache().push_back({.snippets = {{"other", 1.0f}},
                                      .active_app = ActiveAppContext{"org.other", ""},
                                      .captured_at_ms = now_ms() + 5});
    const ActiveAppContext app{"com.example.MAIL", "Mail"};

    const auto found = screen_context_for_dictation(settings, manager, app);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->snippets.front().text, "new");
    EXPECT_EQ(screen_context_for_dictation(settings, manager, std::nullopt), std::nullopt);
    {
        // The inner scope gives the lock back before the next checks, which would otherwise come
        // out empty for this reason and not for theirs.
        const auto held = manager.lock();  // the capture thread holds the lock: no waiting
        EXPECT_FALSE(screen_context_for_dictation(settings, manager, app).has_value());
    }
    settings::field::screen_context_excluded_bundle_ids(settings) = {"com.example.mail"};
    EXPECT_FALSE(screen_context_for_dictation(settings, manager, app).has_value());
    settings::field::screen_context_excluded_bundle_ids(settings).clear();
    settings::field::screen_context_enabled(settings) = false;
    EXPECT_FALSE(screen_context_for_dictation(settings, manager, app).has_value());
}

}  // namespace
}  // namespace wim_dax::actions
