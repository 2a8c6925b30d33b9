/*
 * Settles where the special tokens lie from the vocabulary size, names the ids that come without a
 * text, and indexes all texts for lookup; the constructor does this in that order because each
 * stage reads what the one before wrote. Afterwards the tables are only read: tokenize cuts text
 * with word_length and matches the pieces through find.
 */
#include "stt/engines/whisper_ggml/vocabulary.h"

#include <algorithm>

#include <fmt/format.h>

#include "stt/engines/whisper_ggml/languages.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

constexpr int32_t kMultilingualVocab = 51865;

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Bytes of 0x80 and above fall here, so the bytes of a UTF-8 character outside ASCII stay in one
// run.
bool is_other(unsigned char c) {
    return !is_space(c) && !is_alpha(c) && !is_digit(c);
}

// Length of the word that starts at `text[i]`, by the rules of the GPT-2 pre-tokeniser:
// contractions, then letters, digits or other symbols with an optional leading space, then
// white space (leaving the last blank before a word to that word).
std::size_t word_length(std::string_view text, std::size_t i) {
    const std::string_view rest = text.substr(i);
    for (std::string_view suffix : {"'s", "'t", "'re", "'ve", "'m", "'ll", "'d"}) {
        if (rest.starts_with(suffix)) {
            return suffix.size();
        }
    }
    const auto run = [&](std::size_t from, bool (*cls)(unsigned char)) {
        std::size_t j = from;
        while (j < rest.size() && cls(static_cast<unsigned char>(rest[j]))) {
            ++j;
        }
        return j;
    };
    // Needs i below text.size(), since the first byte is read unchecked. One leading blank joins
    // the run after it: " abc1" gives 4, and the digit starts the next word.
    const std::size_t start = rest[0] == ' ' ? 1 : 0;
    for (auto cls : {is_alpha, is_digit, is_other}) {
        if (start < rest.size() && cls(static_cast<unsigned char>(rest[start]))) {
            return run(start, cls);
        }
    }
    // For two blanks and "b" the run is 2, so 1 is returned and the next word is " b". The result
    // is at least 1, which keeps tokenize moving.
    const std::size_t spaces = run(0, is_space);
    if (spaces < rest.size() && spaces > 1) {
        return spaces - 1;
    }
    return spaces;
}

}  // namespace

Vocabulary::Vocabulary(int32_t n_vocab, std::vector<std::string> words) {
    multilingual_ = n_vocab >= kMultilingualVocab;
    // Language tokens follow the start token; the task and timestamp tokens move with them.
    num_languages_ = n_vocab - 51765 - (multilingual_ ? 1 : 0);
    // With 51865 tokens there are 99 languages and shift is 1, so timestamp_begin becomes 50364;
    // with 51866 there are 100, shift is 2 and it becomes 50365. eot and sot precede the languages
    // and move by one only.
    if (multilingual_) {
        const int shift = num_languages_ - 98;
        special_.eot += 1;
        special_.sot += 1;
        for (Token* token :
             {&special_.translate, &special_.transcribe, &special_.solm, &special_.prev,
              &special_.no_speech, &special_.no_timestamps, &special_.timestamp_begin}) {
            *token += shift;
        }
    }
    // The resize cuts surplus words and pads lacking ones. special_name reads special_ and
    // num_languages_, so both must be final by here.
    const std::size_t stored = std::min(words.size(), static_cast<std::size_t>(n_vocab));
    texts_ = std::move(words);
    texts_.resize(static_cast<std::size_t>(n_vocab));
    for (std::size_t i = stored; i < texts_.size(); ++i) {
        texts_[i] = special_name(static_cast<Token>(i));
    }
    // When two tokens share a text, the higher id wins the lookup.
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        ids_[texts_[i]] = static_cast<Token>(i);
    }
}

std::string Vocabulary::special_name(Token token) const {
    const auto& s = special_;
    // Strict, as the first timestamp has a name of its own below: with timestamp_begin 50364,
    // token 50414 is [_TT_50], one second.
    if (token > s.timestamp_begin) {
        return fmt::format("[_TT_{}]", token - s.timestamp_begin);
    }
    const std::pair<Token, const char*> named[] = {
        {s.eot, "[_EOT_]"},
        {s.sot, "[_SOT_]"},
        {s.translate, "[_TRANSLATE_]"},
        {s.transcribe, "[_TRANSCRIBE_]"},
        {s.solm, "[_SOLM_]"},
        {s.prev, "[_PREV_]"},
        {s.no_speech, "[_NOSP_]"},
        {s.no_timestamps, "[_NOT_]"},
        {s.timestamp_begin, "[_BEG_]"},
    };
    for (const auto& [id, name] : named) {
        if (token == id) {
            return name;
        }
    }
    const auto codes = language_codes();
    const int language = token - s.sot - 1;
    // Bounded by the code table too, so an id past its end gets the extra_token name instead of an
    // outside read.
    if (language >= 0 && language < std::min<int>(num_languages_, static_cast<int>(codes.size()))) {
        return fmt::format("[_LANG_{}]", codes[static_cast<std::size_t>(language)]);
    }
    return fmt::format("[_extra_token_{}]", token);
}

std::optional<Token> Vocabulary::find(std::string_view text) const {
    const auto it = ids_.find(std::string(text));
    if (it == ids_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<Token> Vocabulary::tokenize(std::string_view text) const {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view word = text.substr(i, word_length(text, i));
        i += word.size();
        std::size_t begin = 0;
        while (begin < word.size()) {
            std::size_t end = word.size();
            // Tries the whole rest, then one byte less each time. If only " he" and "llo" are
            // known, " hello" shrinks from 6 bytes to 3, then "llo" matches at once.
            while (end > begin && !find(word.substr(begin, end - begin))) {
                --end;
            }
            if (end == begin) {
                ++begin;  // a byte that no token covers is dropped
                continue;
            }
            tokens.push_back(*find(word.substr(begin, end - begin)));
            begin = end;
        }
    }
    return tokens;
}

}  // namespace wim_dax::stt::engines::whisper_ggml
