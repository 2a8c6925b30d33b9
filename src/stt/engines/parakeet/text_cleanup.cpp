#include "stt/engines/parakeet/text_cleanup.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "platform/log/log.h"

namespace wim_dax::stt::engines::parakeet {
namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Pattern = std::unique_ptr<pcre2_code, CodeFree>;

// Built once, on first use, and shared by every transcription of the process.
const pcre2_code* cleanup_pattern() {
    static const Pattern pattern = [] {
        constexpr std::string_view kPattern = R"(\A\s|\s\B|(\s)\b)";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return Pattern(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern.data()), kPattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
    }();
    return pattern.get();
}

}  // namespace

std::string clean_decoded_text(std::string_view text) {
    const pcre2_code* pattern = cleanup_pattern();
    if (pattern == nullptr || text.empty()) {
        return std::string(text);
    }
    // One space when the group took part in the match, nothing otherwise.
    constexpr std::string_view kReplacement = "${1:+ :}";
    // Every match takes one white-space character and gives back at most one byte.
    std::string out(text.size() + 1, '\0');
    PCRE2_SIZE length = out.size();
    const int status = pcre2_substitute(
        pattern, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_UNSET_EMPTY, nullptr,
        nullptr, reinterpret_cast<PCRE2_SPTR>(kReplacement.data()), kReplacement.size(),
        reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (status < 0) {
        log::warn("sonquill::onnx::parakeet", "Text clean-up failed with PCRE2 error {}", status);
        return std::string(text);
    }
    out.resize(length);
    return out;
}

}  // namespace wim_dax::stt::engines::parakeet
