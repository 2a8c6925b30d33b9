#pragma once

// Token texts and the special tokens of a Whisper vocabulary, whose places follow from its size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wim_dax::stt::engines::whisper_ggml {

using Token = int32_t;

struct SpecialTokens {
    Token eot = 50256;  // end of text
    Token sot = 50257;  // start of transcript
    Token translate = 50357;
    Token transcribe = 50358;
    Token solm = 50359;  // start of language-model text, never wanted here
    Token prev = 50360;  // start of the previous text given as prompt
    Token no_speech = 50361;
    Token no_timestamps = 50362;
    Token timestamp_begin = 50363;  // <|0.00|>; each later token is 20 ms more
};

class Vocabulary {
public:
    // `words` are the texts stored in the model file for the first tokens; the others are named.
    Vocabulary(int32_t n_vocab, std::vector<std::string> words);

    int32_t size() const { return static_cast<int32_t>(texts_.size()); }
    bool is_multilingual() const { return multilingual_; }
    int num_languages() const { return num_languages_; }
    const SpecialTokens& special() const { return special_; }
    Token language_token(int language_id) const { return special_.sot + 1 + language_id; }
    bool is_timestamp(Token token) const { return token >= special_.timestamp_begin; }

    const std::string& text(Token token) const {
        return texts_.at(static_cast<std::size_t>(token));
    }
    std::optional<Token> find(std::string_view text) const;

    // Splits the text into words as GPT-2 does and covers each word with the longest tokens.
    std::vector<Token> tokenize(std::string_view text) const;

private:
    std::string special_name(Token token) const;

    std::vector<std::string> texts_;
    std::unordered_map<std::string, Token> ids_;
    SpecialTokens special_;
    bool multilingual_ = false;
    int num_languages_ = 0;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
