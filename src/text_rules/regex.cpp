// Wraps the 8-bit PCRE2 library: compile builds a code object that copies of a Regex share, find
// and replace_all run it, and regex_escape prepares literal text for use inside a pattern. Errors
// are reported only when compiling; at match time a failure looks like no match or leaves the text
// as it was. The macro has to precede pcre2.h, which uses it to map its generic names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text_rules/regex.h"

#include <memory>
#include <stdexcept>

#include <fmt/core.h>
#include <pcre2.h>

namespace wim_dax::text_rules {
namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) {
        return fmt::format("regular expression error {}", code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

void Regex::CodeDeleter::operator()(pcre2_real_code_8* code) const {
    pcre2_code_free(code);
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UCP gives \b, \w and \s their Unicode meaning; $ only matches at the very end.
    const uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &offset, nullptr);
    if (code == nullptr) {
        return std::unexpected(
            fmt::format("Invalid regular expression at offset {}: {}", offset, error_text(error)));
    }
    // The result is ignored on purpose: without JIT code pcre2_match falls back to the
    // interpreter, with the same matches but slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return Regex(code);
}

Regex Regex::compile_fixed(std::string_view pattern) {
    auto regex = compile(pattern);
    if (!regex) {
        throw std::logic_error(regex.error());
    }
    return std::move(*regex);
}

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t start) const {
    // A start equal to the size is allowed, so an empty match at the very end can still be found.
    if (start > subject.size()) {
        return std::nullopt;
    }
    // Each call has its own match data, so concurrent searches share only the compiled code.
    MatchData data(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    if (!data) {
        return std::nullopt;
    }
    const int found = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                  subject.size(), start, 0, data.get(), nullptr);
    // Negative codes cover both "no match" and errors such as an exceeded match limit; callers
    // can't tell them apart.
    if (found < 0) {
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    return RegexMatch{ovector[0], ovector[1]};
}

// Tries a guessed buffer first and, if that is too small, one of the exact size PCRE2 reports. For
// "aaa" with a 10-byte replacement for each "a", the 19-byte buffer fails, the reported length is
// 31 with the closing zero, and the second pass writes 30 bytes. Any other error returns the
// subject unchanged.
std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    const uint32_t options =
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    std::string out(subject.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        const int done = pcre2_substitute(
            code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, options,
            nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (done == PCRE2_ERROR_NOMEMORY) {
            out.assign(length, '\0');
            continue;
        }
        if (done < 0) {
            return std::string(subject);
        }
        out.resize(length);
        return out;
    }
    return std::string(subject);
}

std::string regex_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = byte >= 0x80 || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9');
        // Bytes from 0x80 up stay bare so that UTF-8 sequences remain whole; spaces and control
        // characters need no backslash because compile does not turn on extended mode. "a.b"
        // becomes "a\.b".
        if (!plain && byte > 0x20) {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

}  // namespace wim_dax::text_rules
