#pragma once

#include <vector>

#include "platform/json/json_source.h"

namespace wim_dax::json {

// How deep a value that no reader takes may nest.
enum class SkippedNesting {
    Unlimited,  // any depth: the value is only checked for syntax
    Limited,    // it counts towards the nesting limit like a value that is read
};

// Reads JSON text directly. Members come in document order and may repeat; every message ends
// with " at line <l> column <c>". At most 127 arrays and objects are open at once; a skipped
// value is only checked for syntax, iteratively, at any depth unless `SkippedNesting::Limited`
// says otherwise.
class JsonTextSource final : public JsonSource {
public:
    explicit JsonTextSource(std::string_view text, std::size_t start = 0, int remaining_depth = 128,
                            SkippedNesting skipped = SkippedNesting::Unlimited)
        : text_(text), index_(start), remaining_depth_(remaining_depth), skipped_(skipped) {}

    ReadResult<Kind> peek() override;
    ReadResult<void> take_null() override;
    ReadResult<bool> take_bool() override;
    ReadResult<JsonNumber> take_number() override;
    ReadResult<std::string> take_string() override;
    ReadResult<void> begin_object() override;
    ReadResult<std::optional<std::string>> next_key() override;
    ReadResult<void> end_object() override;
    ReadResult<void> begin_array() override;
    ReadResult<bool> next_element() override;
    ReadResult<void> end_array() override;
    ReadResult<void> skip_value() override;
    ReadResult<std::size_t> read_unit_variant(std::span<const std::string_view> names) override;
    std::string invalid_type(std::string_view expected) override;
    std::string error(std::string message) override;
    ReadResult<Mark> mark_and_skip() override;
    std::unique_ptr<JsonSource> replay(const Mark& mark) override;

    // After a complete value only white space may follow.
    ReadResult<void> finish();

    // The byte of the text read next.
    std::size_t offset() const { return index_; }

    // Fails at the next byte, or at the last byte when the text has ended.
    std::string peek_error(std::string_view message) const;

private:
    std::optional<char> peek_byte();
    ReadResult<void> value_start();
    ReadResult<void> enter();
    void leave() { ++remaining_depth_; }
    ReadResult<void> expect_ident(std::string_view rest);
    ReadResult<std::string> parse_string_body();
    ReadResult<void> parse_escape(std::string& out);
    ReadResult<void> skip_scalar();
    // Reads `"key":` of an object being skipped.
    ReadResult<void> skip_key(std::string_view eof_message);

    std::string_view text_;
    std::size_t index_;
    int remaining_depth_;
    SkippedNesting skipped_;
    bool colon_pending_ = false;
    std::vector<bool> first_in_container_;
};

}  // namespace wim_dax::json
