#pragma once

// The recognised lines of a screen capture as the bridge hands them out: ordered, cut to the
// word budget and written as the payload JSON.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_capture/text_recognizer.h"

namespace wim_dax::platform::native_bridge {

using OcrSnippet = screen_capture::RecognizedLine;

// True when `a` goes before `b`: the clearly more confident line first, and of two lines whose
// confidences lie within 0.001 the higher one.
bool snippet_before(const OcrSnippet& a, const OcrSnippet& b);

// A stable insertion sort by snippet_before. The tolerance makes that order intransitive, which
// the standard sorts do not allow; this one only ever compares two neighbours.
void sort_snippets(std::vector<OcrSnippet>& snippets);

// Whole snippets while their words fit; the first that does not fit is cut to the words left,
// and ends the list. A budget of 0 or less keeps every snippet.
std::vector<OcrSnippet> apply_word_budget(std::vector<OcrSnippet> snippets,
                                          std::int32_t word_budget);

// The lines trimmed (blank ones dropped), sorted and cut to the budget.
std::vector<OcrSnippet> snippets_from_lines(std::vector<screen_capture::RecognizedLine> lines,
                                            std::int32_t word_budget);

// Compact JSON with "/" written "\/"; the empty payload literal when a text cannot be encoded.
std::string screen_context_payload_json(std::uint32_t display_id, std::int64_t captured_at_ms,
                                        const std::vector<OcrSnippet>& snippets);

inline constexpr const char* kEmptyScreenContextPayload =
    R"({"display_id":0,"captured_at_ms":0,"snippets":[]})";

}  // namespace wim_dax::platform::native_bridge
