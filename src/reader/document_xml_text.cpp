/*
 * Pulls readable text out of XML in a single forward pass, without building a tree. A cursor moves
 * through the input: character data goes to the output as runs, block elements become blank lines,
 * and the content of skipped elements is dropped. A stack of open names checks that tags match,
 * and a separate depth counter tells whether text is currently being skipped. The first malformed
 * construct ends the pass with an error, and the text gathered until then is not returned.
 */
#include "reader/document_xml_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/reader_text.h"

namespace wim_dax::reader {
namespace {

using namespace std::string_view_literals;

// Real documents nest a few dozen elements deep; a body of nothing but start tags would
// otherwise hold a name for each of its bytes.
constexpr std::size_t kMaxDepth = 1024;

// Names in these tables are local and in lower case, because elements are looked up after
// local_name has removed the prefix and folded the letters.
constexpr std::array kSkipped = {"svg"sv,   "math"sv,   "head"sv,    "meta"sv,
                                 "style"sv, "script"sv, "metadata"sv};
constexpr std::array kDocxBlocks = {"p"sv, "br"sv, "tr"sv, "tbl"sv};
constexpr std::array kHtmlBlocks = {"p"sv,   "h1"sv,      "h2"sv,      "h3"sv,      "h4"sv,
                                    "h5"sv,  "h6"sv,      "li"sv,      "br"sv,      "tr"sv,
                                    "div"sv, "section"sv, "article"sv, "chapter"sv, "blockquote"sv};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::ranges::find(table, name) != table.end();
}

std::string_view trim_xml_space(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_xml_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The part after the last colon, ASCII letters in lower case, into `name`.
void local_name(std::string_view qualified, std::string& name) {
    const auto colon = qualified.rfind(':');
    if (colon != std::string_view::npos) {
        qualified.remove_prefix(colon + 1);
    }
    // Assigning into the caller's string reuses its capacity from tag to tag.
    name.assign(qualified);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// A code point of a character reference body ("#65", "#x41"), or none.
std::optional<char32_t> character_reference(std::string_view body) {
    // Drops the '#', which the caller has already checked for, so the body must not be empty.
    body.remove_prefix(1);
    int base = 10;
    // The marker must be a lower-case x, as XML requires: "#X41" fails because X is no decimal
    // digit.
    if (!body.empty() && body.front() == 'x') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        // For "#x41" the value goes 4, then 4 * 16 + 1 = 65, the letter A.
        value = value * base + digit;
        // Stopping here keeps a long row of digits from overflowing the 64-bit value.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // Zero is not an XML character, values above 0x10FFFF lie outside Unicode, and surrogates have
    // no UTF-8 form.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

// One pass over one document. The extractor holds views into the input, which must outlive it, and
// run moves the output away, so an instance serves a single run.
class XmlTextExtractor {
public:
    XmlTextExtractor(std::string_view xml, bool html) : xml_(xml), html_(html) {
        // Skips a UTF-8 byte order mark, which would otherwise be taken as text.
        if (xml_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
        out_.reserve(xml.size() / 4);
    }

    std::expected<std::string, std::string> run() {
        // Both branches move the cursor forward or return an error, so the loop ends. Text outside
        // all elements is accepted, which lets a caller pass a bare fragment.
        while (at_ < xml_.size()) {
            if (xml_[at_] != '<') {
                if (auto text = take_text(); !text) {
                    return std::unexpected(text.error());
                }
                continue;
            }
            if (auto markup = take_markup(); !markup) {
                return std::unexpected(markup.error());
            }
        }
        return std::move(out_);
    }

private:
    // The message reports the cursor's position, so a method that fails should leave at_ where the
    // reader of the error ought to look.
    std::unexpected<std::string> parse_error(std::string_view what) const {
        return std::unexpected(
            fmt::format("Failed to parse document XML: {} at byte {}", what, at_));
    }

    // Character data up to the next markup, its references resolved.
    std::expected<void, std::string> take_text() {
        const std::size_t end = std::min(xml_.find('<', at_), xml_.size());
        const auto raw = trim_xml_space(xml_.substr(at_, end - at_));
        // Text without an ampersand is pushed straight from the input, with no copy into run_.
        // Inside a skipped element neither branch runs, so a bad reference there is no error.
        if (!raw.empty() && skip_depth_ == 0 && raw.find('&') == std::string_view::npos) {
            push_text_run(out_, raw);
        } else if (!raw.empty() && skip_depth_ == 0) {
            std::string& run = run_;
            run.clear();
            std::size_t pos = 0;
            while (pos < raw.size()) {
                const std::size_t amp = raw.find('&', pos);
                if (amp == std::string_view::npos) {
                    run.append(raw.substr(pos));
                    break;
                }
                run.append(raw.substr(pos, amp - pos));
                const std::size_t semi = raw.find(';', amp + 1);
                const std::size_t next_amp = raw.find('&', amp + 1);
                // Another ampersand before the semicolon means the first one was left open, as in
                // "a & b &lt;".
                if (semi == std::string_view::npos || next_amp < semi) {
                    at_ += amp;
                    return parse_error("an ampersand that opens no complete reference");
                }
                const auto body = raw.substr(amp + 1, semi - amp - 1);
                if (auto resolved = resolve(body); !resolved) {
                    return std::unexpected(resolved.error());
                }
                // Scanning resumes after the semicolon, so a resolved character is not read again:
                // "&amp;lt;" becomes "&lt;" and stays so.
                pos = semi + 1;
                run += resolved_;
            }
            push_text_run(out_, run);
        }
        at_ = end;
        return {};
    }

    // Leaves the result in resolved_. Beside numeric references it knows just the five names XML
    // predefines, so an HTML name such as "&nbsp;" fails the whole extraction.
    std::expected<void, std::string> resolve(std::string_view body) {
        resolved_.clear();
        if (body == "lt") {
            resolved_ = "<";
        } else if (body == "gt") {
            resolved_ = ">";
        } else if (body == "amp") {
            resolved_ = "&";
        } else if (body == "apos") {
            resolved_ = "'";
        } else if (body == "quot") {
            resolved_ = "\"";
        } else if (body.starts_with('#')) {
            const auto code = character_reference(body);
            if (!code) {
                return std::unexpected(fmt::format(
                    "Failed to decode document XML entities: invalid character reference '&{};'",
                    body));
            }
            text::append_utf8(resolved_, *code);
        } else {
            return std::unexpected(
                fmt::format("Failed to decode document XML entities: unknown entity '&{};'", body));
        }
        return {};
    }

    // Skips to just past `terminator`; false when the input ends first.
    bool skip_past(std::string_view terminator) {
        const std::size_t end = xml_.find(terminator, at_);
        // On failure the cursor stays put, so the error names the byte where the unfinished
        // construct begins.
        if (end == std::string_view::npos) {
            return false;
        }
        at_ = end + terminator.size();
        return true;
    }

    std::expected<void, std::string> take_markup() {
        const auto rest = xml_.substr(at_);
        // Comments and CDATA sections also start with "<!", so they must be tested before the
        // general declaration case.
        if (rest.starts_with("<!--")) {
            return skip_past("-->") ? std::expected<void, std::string>{}
                                    : parse_error("the input ends inside a comment");
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t start = at_ + 9;
            if (!skip_past("]]>")) {
                return parse_error("the input ends inside a CDATA section");
            }
            if (skip_depth_ == 0) {
                // The content starts after the nine characters of "<![CDATA[" and ends before the
                // three of "]]>". It is pushed as written, so "&lt;" in it stays "&lt;".
                push_text_run(out_, xml_.substr(start, at_ - 3 - start));
            }
            return {};
        }
        if (rest.starts_with("<?")) {
            return skip_past("?>") ? std::expected<void, std::string>{}
                                   : parse_error("the input ends inside a processing instruction");
        }
        if (rest.starts_with("<!")) {
            return skip_declaration();
        }
        if (rest.starts_with("</")) {
            return take_end_tag();
        }
        return take_start_tag();
    }

    // A document type declaration, with its internal subset in brackets.
    std::expected<void, std::string> skip_declaration() {
        int brackets = 0;
        for (std::size_t pos = at_ + 2; pos < xml_.size(); ++pos) {
            const char c = xml_[pos];
            if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                at_ = pos + 1;
                return {};
            }
        }
        return parse_error("the input ends inside a declaration");
    }

    // May return an empty view when the cursor already stands on a delimiter, and the callers
    // treat that as malformed.
    std::string_view take_name() {
        const std::size_t start = at_;
        while (at_ < xml_.size() && !is_xml_space(xml_[at_]) && xml_[at_] != '>' &&
               xml_[at_] != '/' && xml_[at_] != '<' && xml_[at_] != '=') {
            ++at_;
        }
        return xml_.substr(start, at_ - start);
    }

    void skip_space() {
        while (at_ < xml_.size() && is_xml_space(xml_[at_])) {
            ++at_;
        }
    }

    std::expected<void, std::string> take_end_tag() {
        at_ += 2;
        const auto name = take_name();
        skip_space();
        if (at_ >= xml_.size()) {
            return parse_error("the input ends inside a tag");
        }
        if (xml_[at_] != '>' || name.empty()) {
            return parse_error("a malformed end tag");
        }
        ++at_;
        if (open_.empty()) {
            return parse_error(fmt::format("an end tag </{}> that closes nothing", name));
        }
        // Names are compared as written, with prefix and case, so <P> closed by </p> is an error
        // although both fold to the same local name.
        if (open_.back() != name) {
            return parse_error(
                fmt::format("an end tag </{}> where </{}> was expected", name, open_.back()));
        }
        open_.pop_back();
        local_name(name, local_);
        if (skip_depth_ > 0) {
            // Skipped elements can nest: <head><style> raises the depth to 2, </style> lowers it
            // to 1 and </head> to 0, where text counts again. Other end tags inside leave the
            // depth alone.
            if (is_skipped_element(local_)) {
                --skip_depth_;
            }
            return {};
        }
        if (is_block_element(local_, html_)) {
            push_paragraph_break(out_);
        }
        return {};
    }

    std::expected<void, std::string> take_start_tag() {
        ++at_;
        const auto name = take_name();
        if (name.empty()) {
            return parse_error("a tag without a name");
        }
        for (;;) {
            skip_space();
            if (at_ >= xml_.size()) {
                return parse_error("the input ends inside a tag");
            }
            if (xml_[at_] == '>') {
                ++at_;
                // Tested before the push, so 1,024 open elements are allowed and the next one
                // fails. Self-closing tags are not pushed and do not count.
                if (open_.size() == kMaxDepth) {
                    return parse_error(fmt::format("elements nested more than {} deep", kMaxDepth));
                }
                start_element(name);
                return {};
            }
            // A slash without '>' after it falls through to skip_attribute, where take_name
            // returns nothing and the tag is rejected.
            if (xml_.substr(at_).starts_with("/>")) {
                at_ += 2;
                empty_element(name);
                return {};
            }
            if (auto attribute = skip_attribute(); !attribute) {
                return attribute;
            }
        }
    }

    std::expected<void, std::string> skip_attribute() {
        if (take_name().empty()) {
            return parse_error("a malformed attribute");
        }
        skip_space();
        if (at_ >= xml_.size()) {
            return parse_error("the input ends inside a tag");
        }
        if (xml_[at_] != '=') {
            return parse_error("an attribute without a value");
        }
        ++at_;
        skip_space();
        if (at_ >= xml_.size()) {
            return parse_error("the input ends inside a tag");
        }
        const char quote = xml_[at_];
        if (quote != '"' && quote != '\'') {
            return parse_error("an attribute value without quotes");
        }
        // Searching for the same quote character lets a value contain '>' or the other kind of
        // quote without ending the tag.
        const std::size_t close = xml_.find(quote, at_ + 1);
        if (close == std::string_view::npos) {
            at_ = xml_.size();
            return parse_error("the input ends inside a tag");
        }
        at_ = close + 1;
        return {};
    }

    void start_element(std::string_view name) {
        // Skipped elements are pushed too, because their end tags are matched against the stack
        // like the rest.
        open_.push_back(name);
        local_name(name, local_);
        if (is_skipped_element(local_)) {
            ++skip_depth_;
            return;
        }
        // A br breaks the paragraph when it ends, so <br></br> and <br/> both take effect once.
        if (skip_depth_ == 0 && local_ != "br" && is_block_element(local_, html_)) {
            push_paragraph_break(out_);
        }
    }

    void empty_element(std::string_view name) {
        // An empty element leaves the skip depth unchanged even when its name is in the skipped
        // table. It has no end tag to lower the depth again, so counting <meta/> would silence the
        // rest of the document.
        if (skip_depth_ > 0) {
            return;
        }
        local_name(name, local_);
        if (is_block_element(local_, html_)) {
            push_paragraph_break(out_);
        }
    }

    std::string_view xml_;
    bool html_;
    std::size_t at_ = 0;
    // How many skipped elements are open around the cursor; text and breaks are written while it
    // is zero.
    std::size_t skip_depth_ = 0;
    std::vector<std::string_view> open_;  // names as written, inside `xml_`
    // Like resolved_ and run_ below, a scratch buffer kept as a member so its memory is reused.
    // Its value holds until the next local_name call.
    std::string local_;
    std::string out_;
    std::string resolved_;
    std::string run_;
};

}  // namespace

// The html flag picks the table of block elements; parsing and the skipped elements are the same
// for both kinds.
std::expected<std::string, std::string> extract_document_xml_text(std::string_view xml, bool html) {
    return XmlTextExtractor(xml, html).run();
}

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_skipped_element(std::string_view local_name) {
    return contains(kSkipped, local_name);
}

bool is_block_element(std::string_view local_name, bool html) {
    return html ? contains(kHtmlBlocks, local_name) : contains(kDocxBlocks, local_name);
}

void push_paragraph_break(std::string& text) {
    // Trimming first makes repeated breaks collapse: a break after "a\n\n" gives "a\n\n" again, so
    // nested blocks leave one blank line.
    text.resize(text::trim_end(text).size());
    // Text that is still empty gets no break, so the output does not open with blank lines.
    if (!text.empty()) {
        text += "\n\n";
    }
}

void push_text_run(std::string& text, std::string_view run) {
    const std::size_t before = text.size();
    // Runs from neighbouring elements are set apart by a space, so "a<b>c</b>" gives "a c". After
    // a line break or an existing space none is added.
    const bool separate = !text.empty() && text.back() != '\n' && text.back() != ' ';
    if (separate) {
        text += ' ';
    }
    const std::size_t separated = text.size();
    append_collapsed(text, run);
    // If the run added nothing, the separator is taken back, so "a" followed by a blank run stays
    // "a". CDATA content arrives untrimmed and can be such a run.
    if (text.size() == separated) {
        text.resize(before);  // nothing but white space
    }
}

}  // namespace wim_dax::reader
