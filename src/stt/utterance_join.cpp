#include "stt/utterance_join.h"

#include "platform/text/unicode_case.h"

namespace wim_dax::stt {
namespace {

// A sentence ends with a full stop, a question or an exclamation mark; an ellipsis trails off
// into the same sentence.
bool ends_sentence(std::string_view text) {
    if (text.ends_with('!') || text.ends_with('?')) {
        return true;
    }
    return text.ends_with('.') && !text.ends_with("..");
}

// A first word with a capital of its own (iPhone, eBay) keeps its spelling.
bool starts_in_lower_case(std::string_view words) {
    const std::string_view first = words.substr(0, words.find(' '));
    return text::to_lower(first) == first;
}

}  // namespace

std::string join_utterances(std::string_view before, std::string_view words) {
    if (before.empty() || words.empty()) {
        return std::string(before) + std::string(words);
    }
    const std::string next = ends_sentence(before) && starts_in_lower_case(words)
                                 ? text::upper_first(words)
                                 : std::string(words);
    return std::string(before) + " " + next;
}

}  // namespace wim_dax::stt
