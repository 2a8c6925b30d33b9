#pragma once

// Perl-style regular expressions over UTF-8 with Unicode-aware \b, \w and \s. A compiled
// expression is immutable and may be shared by threads.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace wim_dax::text_rules {

struct RegexMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class Regex {
public:
    static std::expected<Regex, std::string> compile(std::string_view pattern);
    // A pattern written in the code: one that does not build is a programming error.
    static Regex compile_fixed(std::string_view pattern);

    // The first match that starts at or after byte `start`, searched in the whole subject (so
    // that \b and look-behind see what precedes `start`).
    std::optional<RegexMatch> find(std::string_view subject, std::size_t start = 0) const;
    bool matches(std::string_view subject) const { return find(subject).has_value(); }
    // Every non-overlapping match replaced by `replacement`, taken literally.
    std::string replace_all(std::string_view subject, std::string_view replacement) const;

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const;
    };
    explicit Regex(pcre2_real_code_8* code) : code_(code, CodeDeleter{}) {}

    std::shared_ptr<pcre2_real_code_8> code_;
};

// The pattern that matches `text` literally.
std::string regex_escape(std::string_view text);

}  // namespace wim_dax::text_rules
