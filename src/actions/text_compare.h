#pragma once

// The comparison forms of dictated text that the sanitiser and the route analysis share.

#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::actions {

// The lines of a text split at "\n" (a "\r" before it belongs to the break); a final empty
// line after the last break is not a line.
std::vector<std::string_view> split_lines(std::string_view text);

// Whether some line begins, after its leading white space, with one of the markers.
bool has_line_starting_with(std::string_view text, std::initializer_list<std::string_view> markers);

bool contains(std::string_view text, std::string_view part);
bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts);

// The words joined by single spaces, lower-cased (ASCII).
std::string normalize_for_compare(std::string_view text);

// The words, each stripped of leading and trailing ASCII punctuation and lower-cased; a word of
// punctuation alone becomes an empty token.
std::vector<std::string> comparison_tokens(std::string_view text);

// The share of the reference's words (repeats counted) that occur among the candidate's words.
double word_overlap(std::string_view reference, std::string_view candidate);

// Whether the speaker corrected themselves ("scratch that", "i mean", ", no, ", ...).
bool has_self_correction_cue(std::string_view text);

}  // namespace wim_dax::actions
