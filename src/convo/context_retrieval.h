#pragma once

// The context text of a files conversation: every item whole while they are small, otherwise
// the passages that share the most words with the user's message.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convo/convo_records.h"

namespace wim_dax::convo {

// Above this many bytes in all, the items are narrowed to their best passages.
inline constexpr std::uint64_t kContextWholeMaxBytes = 8000;
inline constexpr std::size_t kPassageMaxBytes = 1000;
inline constexpr std::size_t kMostPassages = 6;
inline constexpr std::size_t kWholeItemsWithoutMatch = 3;

// The distinct lower-cased words of at least 3 bytes; a word is a run of letters and digits.
std::set<std::string> keyword_set(std::string_view text);

// The passages of one item's content, in order.
std::vector<std::string> split_passages(const std::string& content);

// "### label\n" and the text.
std::string labelled_piece(const std::string& label, const std::string& text);

// The pieces sent for the items, each labelled, in the order chosen.
std::vector<std::string> files_context_pieces(const std::vector<ConvoContextItem>& items,
                                              std::string_view user_message);

}  // namespace wim_dax::convo
