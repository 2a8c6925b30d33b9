#include "platform/json/json_text_source.h"

#include <charconv>

#include <fmt/core.h>

#include "platform/json/json_source.h"
#include "platform/text/hex_digit.h"

namespace wim_dax::json {
namespace {

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string position_suffix(std::string_view text, std::size_t index) {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format(" at line {} column {}", line, column);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// True when a number whose conversion left the double range is tiny rather than huge.
// The length of the well-formed UTF-8 sequence that starts at `at` (a byte of 0x80 or more), or
// 0 when it is not one: stray continuation bytes, overlong forms, surrogates, code points past
// U+10FFFF and cut sequences are all refused.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < second_low || byte(1) > second_high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool underflows(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        return number.substr(e + 1).starts_with('-');
    }
    return number.starts_with("0.") || number.starts_with("-0.");
}

}  // namespace

std::string JsonTextSource::error(std::string message) {
    return message + position_suffix(text_, index_);
}

std::string JsonTextSource::peek_error(std::string_view message) const {
    const std::size_t at = std::min(index_ + 1, text_.size());
    return std::string(message) + position_suffix(text_, at);
}

std::optional<char> JsonTextSource::peek_byte() {
    while (index_ < text_.size() && is_white_space(text_[index_])) {
        ++index_;
    }
    if (index_ == text_.size()) {
        return std::nullopt;
    }
    return text_[index_];
}

ReadResult<void> JsonTextSource::value_start() {
    if (!colon_pending_) {
        return {};
    }
    const auto b = peek_byte();
    if (!b) {
        return std::unexpected(peek_error("EOF while parsing an object"));
    }
    if (*b != ':') {
        return std::unexpected(peek_error("expected `:`"));
    }
    ++index_;
    colon_pending_ = false;
    return {};
}

ReadResult<JsonSource::Kind> JsonTextSource::peek() {
    if (auto started = value_start(); !started) {
        return std::unexpected(started.error());
    }
    const auto b = peek_byte();
    if (!b) {
        return std::unexpected(peek_error("EOF while parsing a value"));
    }
    switch (*b) {
        case 'n':
            return Kind::Null;
        case 't':
        case 'f':
            return Kind::Bool;
        case '"':
            return Kind::String;
        case '[':
            return Kind::Array;
        case '{':
            return Kind::Object;
        default:
            if (*b == '-' || is_digit(*b)) {
                return Kind::Number;
            }
    }
    return std::unexpected(peek_error("expected value"));
}

ReadResult<void> JsonTextSource::expect_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a value"));
        }
        if (text_[index_++] != expected) {
            return std::unexpected(error("expected ident"));
        }
    }
    return {};
}

ReadResult<void> JsonTextSource::take_null() {
    ++index_;
    return expect_ident("ull");
}

ReadResult<bool> JsonTextSource::take_bool() {
    const bool value = text_[index_++] == 't';
    if (auto ident = expect_ident(value ? "rue" : "alse"); !ident) {
        return std::unexpected(ident.error());
    }
    return value;
}

ReadResult<JsonNumber> JsonTextSource::take_number() {
    const std::size_t start = index_;
    const bool negative = text_[index_] == '-';
    if (negative) {
        ++index_;
    }
    const auto at = [&]() { return index_ < text_.size() ? text_[index_] : '\0'; };
    if (at() == '0') {
        ++index_;
        if (is_digit(at())) {
            return std::unexpected(peek_error("invalid number"));
        }
    } else if (is_digit(at())) {
        while (is_digit(at())) {
            ++index_;
        }
    } else {
        if (index_ < text_.size()) {
            ++index_;
        }
        return std::unexpected(error("invalid number"));
    }
    bool integer = true;
    if (at() == '.') {
        integer = false;
        ++index_;
        if (!is_digit(at())) {
            return std::unexpected(peek_error("invalid number"));
        }
        while (is_digit(at())) {
            ++index_;
        }
    }
    if (at() == 'e' || at() == 'E') {
        integer = false;
        ++index_;
        if (at() == '+' || at() == '-') {
            ++index_;
        }
        if (!is_digit(at())) {
            return std::unexpected(peek_error("invalid number"));
        }
        while (is_digit(at())) {
            ++index_;
        }
    }
    const std::string_view number = text_.substr(start, index_ - start);
    JsonNumber result;
    if (integer) {
        const std::string_view digits = number.substr(negative ? 1 : 0);
        std::uint64_t magnitude = 0;
        const auto [end, status] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        (void)end;
        if (status == std::errc{} && !negative) {
            result.type = JsonNumber::Type::Unsigned;
            result.unsigned_value = magnitude;
            return result;
        }
        if (status == std::errc{} && magnitude != 0 && magnitude <= (1ull << 63)) {
            result.type = JsonNumber::Type::Signed;
            result.signed_value = static_cast<std::int64_t>(0 - magnitude);
            return result;
        }
    }
    result.type = JsonNumber::Type::Float;
    const auto [end, status] =
        std::from_chars(number.data(), number.data() + number.size(), result.float_value);
    (void)end;
    if (status == std::errc::result_out_of_range) {
        if (!underflows(number)) {
            return std::unexpected(error("number out of range"));
        }
        result.float_value = negative ? -0.0 : 0.0;
    }
    return result;
}

ReadResult<std::string> JsonTextSource::take_string() {
    ++index_;
    return parse_string_body();
}

ReadResult<std::string> JsonTextSource::parse_string_body() {
    std::string out;
    for (;;) {
        const std::size_t start = index_;
        while (index_ < text_.size() && text_[index_] != '"' && text_[index_] != '\\' &&
               static_cast<unsigned char>(text_[index_]) >= 0x20) {
            if (static_cast<unsigned char>(text_[index_]) < 0x80) {
                ++index_;
                continue;
            }
            const std::size_t length = utf8_sequence_length(text_, index_);
            if (length == 0) {
                ++index_;
                return std::unexpected(error("invalid unicode code point"));
            }
            index_ += length;
        }
        out.append(text_.substr(start, index_ - start));
        if (index_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a string"));
        }
        const char c = text_[index_++];
        if (c == '"') {
            return out;
        }
        if (c != '\\') {
            return std::unexpected(
                error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (auto escaped = parse_escape(out); !escaped) {
            return std::unexpected(escaped.error());
        }
    }
}

ReadResult<void> JsonTextSource::parse_escape(std::string& out) {
    const auto hex4 = [&]() -> ReadResult<char32_t> {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (index_ == text_.size()) {
                return std::unexpected(error("EOF while parsing a string"));
            }
            const int digit = text::hex_digit_value(text_[index_++]);
            if (digit < 0) {
                return std::unexpected(error("invalid escape"));
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    };
    if (index_ == text_.size()) {
        return std::unexpected(error("EOF while parsing a string"));
    }
    const char c = text_[index_++];
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return {};
        case 'b':
            out += '\b';
            return {};
        case 'f':
            out += '\f';
            return {};
        case 'n':
            out += '\n';
            return {};
        case 'r':
            out += '\r';
            return {};
        case 't':
            out += '\t';
            return {};
        case 'u':
            break;
        default:
            return std::unexpected(error("invalid escape"));
    }
    const auto first = hex4();
    if (!first) {
        return std::unexpected(first.error());
    }
    if (*first >= 0xDC00 && *first <= 0xDFFF) {
        return std::unexpected(error("lone leading surrogate in hex escape"));
    }
    if (*first < 0xD800 || *first > 0xDBFF) {
        append_utf8(out, *first);
        return {};
    }
    for (const char expected : {'\\', 'u'}) {
        if (index_ == text_.size()) {
            return std::unexpected(error("EOF while parsing a string"));
        }
        if (text_[index_] != expected) {
            return std::unexpected(error("unexpected end of hex escape"));
        }
        ++index_;
    }
    const auto second = hex4();
    if (!second) {
        return std::unexpected(second.error());
    }
    if (*second < 0xDC00 || *second > 0xDFFF) {
        return std::unexpected(error("lone leading surrogate in hex escape"));
    }
    append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
    return {};
}

ReadResult<void> JsonTextSource::enter() {
    if (--remaining_depth_ == 0) {
        ++remaining_depth_;
        return std::unexpected(peek_error("recursion limit exceeded"));
    }
    ++index_;
    return {};
}

ReadResult<void> JsonTextSource::begin_object() {
    peek_byte();
    if (auto entered = enter(); !entered) {
        return entered;
    }
    first_in_container_.push_back(true);
    return {};
}

ReadResult<std::optional<std::string>> JsonTextSource::next_key() {
    auto b = peek_byte();
    if (b == '}') {
        return std::optional<std::string>();
    }
    if (b == ',' && !first_in_container_.back()) {
        ++index_;
        b = peek_byte();
    } else if (b && !first_in_container_.back()) {
        return std::unexpected(peek_error("expected `,` or `}`"));
    } else if (!b) {
        return std::unexpected(peek_error("EOF while parsing an object"));
    }
    first_in_container_.back() = false;
    if (b == '"') {
        ++index_;
        auto key = parse_string_body();
        if (!key) {
            return std::unexpected(key.error());
        }
        colon_pending_ = true;
        return std::optional<std::string>(std::move(*key));
    }
    if (b == '}') {
        return std::unexpected(peek_error("trailing comma"));
    }
    if (!b) {
        return std::unexpected(peek_error("EOF while parsing a value"));
    }
    return std::unexpected(peek_error("key must be a string"));
}

ReadResult<void> JsonTextSource::end_object() {
    const auto b = peek_byte();
    if (b == '}') {
        ++index_;
        first_in_container_.pop_back();
        leave();
        return {};
    }
    if (b == ',') {
        return std::unexpected(peek_error("trailing comma"));
    }
    if (b) {
        return std::unexpected(peek_error("trailing characters"));
    }
    return std::unexpected(peek_error("EOF while parsing an object"));
}

ReadResult<void> JsonTextSource::begin_array() {
    peek_byte();
    if (auto entered = enter(); !entered) {
        return entered;
    }
    first_in_container_.push_back(true);
    return {};
}

ReadResult<bool> JsonTextSource::next_element() {
    auto b = peek_byte();
    if (b == ']') {
        return false;
    }
    if (b == ',' && !first_in_container_.back()) {
        ++index_;
        b = peek_byte();
    } else if (b && !first_in_container_.back()) {
        return std::unexpected(peek_error("expected `,` or `]`"));
    } else if (!b) {
        return std::unexpected(peek_error("EOF while parsing a list"));
    }
    first_in_container_.back() = false;
    if (b == ']') {
        return std::unexpected(peek_error("trailing comma"));
    }
    if (!b) {
        return std::unexpected(peek_error("EOF while parsing a value"));
    }
    return true;
}

ReadResult<void> JsonTextSource::end_array() {
    const auto b = peek_byte();
    if (b == ']') {
        ++index_;
        first_in_container_.pop_back();
        leave();
        return {};
    }
    if (b == ',') {
        ++index_;
        return std::unexpected(peek_byte() == ']' ? peek_error("trailing comma")
                                                  : peek_error("trailing characters"));
    }
    if (b) {
        return std::unexpected(peek_error("trailing characters"));
    }
    return std::unexpected(peek_error("EOF while parsing a list"));
}

ReadResult<void> JsonTextSource::skip_scalar() {
    const auto kind = peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    std::optional<std::string> failure;
    switch (*kind) {
        case Kind::Null:
            return take_null();
        case Kind::Bool:
            if (auto value = take_bool(); !value) {
                failure = value.error();
            }
            break;
        case Kind::Number:
            if (auto value = take_number(); !value) {
                failure = value.error();
            }
            break;
        default:
            if (auto value = take_string(); !value) {
                failure = value.error();
            }
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    return {};
}

ReadResult<void> JsonTextSource::skip_value() {
    if (auto started = value_start(); !started) {
        return started;
    }
    // One entry per open container: '[' or '{'. Kept on the heap so that any depth is fine.
    std::vector<char> open;
    bool expect_value = true;
    for (;;) {
        if (expect_value) {
            const auto b = peek_byte();
            if (b == '[' || b == '{') {
                if (skipped_ == SkippedNesting::Limited &&
                    open.size() + 1 >= static_cast<std::size_t>(remaining_depth_)) {
                    return std::unexpected(peek_error("recursion limit exceeded"));
                }
                ++index_;
                open.push_back(*b);
                const auto next = peek_byte();
                if (next == (*b == '[' ? ']' : '}')) {
                    ++index_;
                    open.pop_back();
                    expect_value = false;
                    continue;
                }
                if (*b == '{') {
                    if (auto key = skip_key("EOF while parsing an object"); !key) {
                        return key;
                    }
                }
                continue;
            }
            if (auto scalar = skip_scalar(); !scalar) {
                return scalar;
            }
            expect_value = false;
            continue;
        }
        if (open.empty()) {
            return {};
        }
        const char container = open.back();
        const char close = container == '[' ? ']' : '}';
        const auto b = peek_byte();
        if (b == close) {
            ++index_;
            open.pop_back();
            continue;
        }
        if (b != ',') {
            if (!b) {
                return std::unexpected(peek_error(
                    container == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
            }
            return std::unexpected(
                peek_error(container == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
        }
        ++index_;
        if (peek_byte() == close) {
            return std::unexpected(peek_error("trailing comma"));
        }
        expect_value = true;
        if (container == '{') {
            if (auto key = skip_key("EOF while parsing a value"); !key) {
                return key;
            }
        }
    }
}

ReadResult<void> JsonTextSource::skip_key(std::string_view eof_message) {
    const auto b = peek_byte();
    if (!b) {
        return std::unexpected(peek_error(eof_message));
    }
    if (*b != '"') {
        return std::unexpected(peek_error("key must be a string"));
    }
    if (auto key = take_string(); !key) {
        return std::unexpected(key.error());
    }
    colon_pending_ = true;
    return value_start();
}

ReadResult<std::size_t> JsonTextSource::read_unit_variant(std::span<const std::string_view> names) {
    if (auto started = value_start(); !started) {
        return std::unexpected(started.error());
    }
    const auto match = [&](const std::string& name) -> ReadResult<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return i;
            }
        }
        return std::unexpected(error(unknown_variant_message(name, names)));
    };
    const auto b = peek_byte();
    if (b == '"') {
        auto name = take_string();
        if (!name) {
            return std::unexpected(name.error());
        }
        return match(*name);
    }
    if (b != '{') {
        return std::unexpected(peek_error(b ? "expected value" : "EOF while parsing a value"));
    }
    if (auto entered = enter(); !entered) {
        return std::unexpected(entered.error());
    }
    const auto key_start = peek_byte();
    if (key_start != '"') {
        leave();
        if (key_start == '}') {
            return std::unexpected(peek_error("expected value"));
        }
        return std::unexpected(
            peek_error(key_start ? "key must be a string" : "EOF while parsing a value"));
    }
    auto name = take_string();
    if (!name) {
        return std::unexpected(name.error());
    }
    auto index = match(*name);
    if (!index) {
        return index;
    }
    colon_pending_ = true;
    auto payload = peek();
    if (!payload) {
        return std::unexpected(payload.error());
    }
    if (*payload != Kind::Null) {
        return std::unexpected(invalid_type("unit"));
    }
    if (auto null = take_null(); !null) {
        return std::unexpected(null.error());
    }
    const auto close = peek_byte();
    if (close != '}') {
        return std::unexpected(error(close ? "expected value" : "EOF while parsing an object"));
    }
    ++index_;
    leave();
    return index;
}

std::string JsonTextSource::invalid_type(std::string_view expected) {
    std::string found;
    const auto b = peek_byte();
    if (b == '[') {
        found = "sequence";
    } else if (b == '{') {
        found = "map";
    } else if (!b) {
        return peek_error("expected value");
    } else {
        const auto kind = peek();
        if (!kind) {
            return kind.error();
        }
        switch (*kind) {
            case Kind::Null: {
                if (auto null = take_null(); !null) {
                    return null.error();
                }
                found = "null";
                break;
            }
            case Kind::Bool: {
                const auto value = take_bool();
                if (!value) {
                    return value.error();
                }
                found = *value ? "boolean `true`" : "boolean `false`";
                break;
            }
            case Kind::Number: {
                const auto number = take_number();
                if (!number) {
                    return number.error();
                }
                found = describe_number(*number);
                break;
            }
            default: {
                const auto text = take_string();
                if (!text) {
                    return text.error();
                }
                found = describe_string(*text);
            }
        }
    }
    return error(fmt::format("invalid type: {}, expected {}", found, expected));
}

ReadResult<JsonSource::Mark> JsonTextSource::mark_and_skip() {
    if (auto started = value_start(); !started) {
        return std::unexpected(started.error());
    }
    peek_byte();
    const Mark mark{index_, nullptr};
    if (auto skipped = skip_value(); !skipped) {
        return std::unexpected(skipped.error());
    }
    return mark;
}

std::unique_ptr<JsonSource> JsonTextSource::replay(const Mark& mark) {
    return std::make_unique<JsonTextSource>(text_, mark.offset, remaining_depth_, skipped_);
}

ReadResult<void> JsonTextSource::finish() {
    if (peek_byte()) {
        return std::unexpected(peek_error("trailing characters"));
    }
    return {};
}

}  // namespace wim_dax::json
