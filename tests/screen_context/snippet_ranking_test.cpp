#include "screen_context/snippet_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screen_context/context_capture_manager.h"

namespace wim_dax::screen_context {
namespace {

NativeScreenContextSnippet at(std::string text, double x, double y, double w, double h,
                              float confidence) {
    return {
        .text = std::move(text), .confidence = confidence, .x = x, .y = y, .width = w, .height = h};
}

std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i ? " w" : "w") + std::to_string(i);
    }
    return out;
}

TEST(SnippetRanking, ScoresByPlaceConfidenceAndSharedWords) {
    // 5 * (0.8 + 0.05) + 8 * (1 - |0.1 + 0.25 - 0.5|) + 100 * 0.5 = 4.25 + 6.8 + 50
    const auto ranked =
        rank_snippets({at("  low  ", 0.0, 0.0, 0.0, 0.0, 0.2f), at("top", 0.1, 0.8, 0.5, 0.1, 0.5f),
                       at("   ", 0.5, 0.9, 0.0, 0.0, 1.0f)},
                      100);
    ASSERT_EQ(ranked.size(), 2u) << "blank pieces are dropped";
    EXPECT_EQ(ranked[0].text, "top");
    EXPECT_FLOAT_EQ(ranked[0].score, 61.05f);
    EXPECT_EQ(ranked[0].source, "ocr");
    EXPECT_EQ(ranked[1].text, "low") << "trimmed";
    EXPECT_FLOAT_EQ(ranked[1].score, 4.0f + 20.0f);

    // "Report" appears twice: 1.5 * 2 for each of its runs in a piece.
    const auto shared =
        rank_snippets({at("Report ready", 0.5, 0, 0, 0, 0.0f), at("report", 0.5, 0, 0, 0, 0.0f),
                       at("other", 0.5, 0, 0, 0, 0.0f)},
                      100);
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_FLOAT_EQ(shared[0].score, 8.0f + 3.0f);
    EXPECT_EQ(shared[2].text, "other");
}

TEST(SnippetRanking, DropsAsciiCaseDuplicatesOnly) {
    const auto ranked =
        rank_snippets({at("Hello World", 0.5, 0, 0, 0, 0.9f), at("hello world", 0.5, 0, 0, 0, 0.8f),
                       at("Über", 0.5, 0, 0, 0, 0.7f), at("über", 0.5, 0, 0, 0, 0.6f)},
                      100);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].text, "Hello World") << "the higher score stays";
    EXPECT_EQ(ranked[1].text, "Über");
    EXPECT_EQ(ranked[2].text, "über");
}

TEST(SnippetRanking, CutsTheBestSnippetToTheWordBudget) {
    const auto ranked = rank_snippets(
        {at(words(150), 0.5, 0.9, 0, 0, 0.9f), at("second piece", 0.5, 0, 0, 0, 0.1f)}, 100);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].text, words(100));
    EXPECT_EQ(rank_snippets({at("a b", 0.5, 0, 0, 0, 1.0f)}, 0)[0].text, "a")
        << "a budget of 0 counts as 1";
}

TEST(SnippetRanking, SortIsStableAndTotalWithNan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<NativeScreenContextSnippet> raw;
    for (int i = 0; i < 40; ++i) {
        raw.push_back(at("piece" + std::to_string(i), 0.5, 0, 0, 0, i % 3 == 0 ? nan : 0.5f));
    }
    const auto ranked = rank_snippets(raw, 1000);
    ASSERT_EQ(ranked.size(), 40u);
    std::vector<std::string> equal_scores;
    for (const auto& snippet : ranked) {
        if (!std::isnan(snippet.score)) {
            equal_scores.push_back(snippet.text);
        }
    }
    EXPECT_EQ(equal_scores.front(), "piece1") << "equal scores keep the capture's order";
    EXPECT_EQ(equal_scores[1], "piece2");
}

TEST(SnippetRanking, DiagnosticsKeysInOrder) {
    ContextCaptureManager manager;
    EXPECT_EQ(diagnostics_json(manager.screen_context_history_metadata(1000)).dump(),
              R"({"status":"failed","has_screen_permission":false,"cache_size":0,)"
              R"("latest_capture_at_ms":null,"latest_context_age_ms":null,)"
              R"("latest_display_id":null,"latest_source":null,"latest_preview_text":null,)"
              R"("last_error":null,"latest_capture_duration_ms":null,"capture_health":null,)"
              R"("capture_health_reason":null,"capture_route":null})");
    manager.lock().cache() = {{.snippets = {{"First line", 0.9f}, {"Second", 0.8f}},
                               .source = "periodic",
                               .captured_at_ms = 900,
                               .display_id = 2},
                              {.source = "immediate", .captured_at_ms = 2000, .display_id = 3}};
    EXPECT_EQ(diagnostics_json(manager.screen_context_history_metadata(1000)).dump(),
              R"({"status":"failed","has_screen_permission":false,"cache_size":2,)"
              R"("latest_capture_at_ms":2000,"latest_context_age_ms":0,)"
              R"("latest_display_id":3,"latest_source":"immediate","latest_preview_text":null,)"
              R"("last_error":null,"latest_capture_duration_ms":null,"capture_health":null,)"
              R"("capture_health_reason":null,"capture_route":null})")
        << "a capture in the future has age 0; no snippets, no preview";
    manager.lock().cache().pop_back();
    EXPECT_EQ(manager.screen_context_history_metadata(1000).latest_preview_text, "First line");
    EXPECT_EQ(manager.screen_context_history_metadata(1000).latest_context_age_ms, 100);
}

}  // namespace
}  // namespace wim_dax::screen_context
