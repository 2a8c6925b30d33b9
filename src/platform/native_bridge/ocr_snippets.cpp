/*
 * Turns recognised lines into the payload JSON. Lines are trimmed and ranked before the word
 * budget is applied, so the budget cuts from the lowest-ranked end; the JSON writer keeps whatever
 * order it is given.
 */
#include "platform/native_bridge/ocr_snippets.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/json/shortest_float.h"
#include "platform/native_bridge/bridge_json.h"
#include "platform/native_bridge/bridge_words.h"
#include "platform/text/trim.h"
#include "platform/text/words.h"

namespace wim_dax::platform::native_bridge {
namespace {

std::string snippet_json(const OcrSnippet& snippet) {
    // Doubled braces are literal ones to the formatter. The text has no quotes here, so
    // bridge_json_string has to supply them.
    return fmt::format(R"({{"text":{},"confidence":{},"x":{},"y":{},"width":{},"height":{}}})",
                       bridge_json_string(snippet.text), json::format_shortest(snippet.confidence),
                       json::format_shortest(snippet.x), json::format_shortest(snippet.y),
                       json::format_shortest(snippet.width), json::format_shortest(snippet.height));
}

}  // namespace

bool snippet_before(const OcrSnippet& a, const OcrSnippet& b) {
    // Confidences of 0.9000, 0.9008 and 0.9016 tie as neighbours, yet the first and last differ by
    // 0.0016 and do not. A larger y counts as higher.
    if (std::fabs(a.confidence - b.confidence) > 0.001f) {
        return a.confidence > b.confidence;
    }
    return a.y > b.y;
}

void sort_snippets(std::vector<OcrSnippet>& snippets) {
    for (std::size_t i = 1; i < snippets.size(); ++i) {
        // The walk stops at the first neighbour the snippet does not go before, so ties keep their
        // order.
        for (std::size_t j = i; j > 0 && snippet_before(snippets[j], snippets[j - 1]); --j) {
            std::swap(snippets[j], snippets[j - 1]);
        }
    }
}

std::vector<OcrSnippet> apply_word_budget(std::vector<OcrSnippet> snippets,
                                          std::int32_t word_budget) {
    if (word_budget <= 0) {
        return snippets;
    }
    std::vector<OcrSnippet> kept;
    std::size_t remaining = static_cast<std::size_t>(word_budget);
    // With a budget of 5 and snippets of 3, 4 and 1 words, the first is kept whole, the second is
    // cut to 2 words and the third is left out.
    for (OcrSnippet& snippet : snippets) {
        const std::vector<std::string_view> words = text::split_white_space(snippet.text);
        if (words.empty()) {
            continue;
        }
        if (remaining == 0) {
            break;
        }
        if (words.size() <= remaining) {
            remaining -= words.size();
            kept.push_back(std::move(snippet));
            continue;
        }
        // Copied rather than moved, because the words are views into the snippet's own text.
        OcrSnippet cut = snippet;
        cut.text = first_words(words, remaining);
        kept.push_back(std::move(cut));
        break;
    }
    return kept;
}

std::vector<OcrSnippet> snippets_from_lines(std::vector<screen_capture::RecognizedLine> lines,
                                            std::int32_t word_budget) {
    std::vector<OcrSnippet> snippets;
    for (screen_capture::RecognizedLine& line : lines) {
        const std::string_view trimmed = text::trim(line.text);
        if (trimmed.empty()) {
            continue;
        }
        // The trimmed view points into line.text, so a new string is built from it before the old
        // text is replaced.
        line.text = std::string(trimmed);
        snippets.push_back(std::move(line));
    }
    sort_snippets(snippets);
    return apply_word_budget(std::move(snippets), word_budget);
}

std::string screen_context_payload_json(std::uint32_t display_id, std::int64_t captured_at_ms,
                                        const std::vector<OcrSnippet>& snippets) {
    try {
        std::string items;
        for (const OcrSnippet& snippet : snippets) {
            items += (items.empty() ? "" : ",") + snippet_json(snippet);
        }
        return fmt::format(R"({{"display_id":{},"captured_at_ms":{},"snippets":[{}]}})", display_id,
                           captured_at_ms, items);
    } catch (const nlohmann::json::exception&) {
        // One text that cannot be encoded gives up the whole payload, including the display id and
        // the time.
        return kEmptyScreenContextPayload;
    }
}

}  // namespace wim_dax::platform::native_bridge
