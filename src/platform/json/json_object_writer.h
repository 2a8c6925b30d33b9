#pragma once

// Compact JSON text of one object, written member by member in order, for code that answers
// with a small object and should not compile the JSON library to do so. Texts are written as
// dump_json_text writes them: broken UTF-8 becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::json {

class JsonObjectWriter {
public:
    JsonObjectWriter& text(std::string_view key, std::string_view value);
    JsonObjectWriter& texts(std::string_view key, const std::vector<std::string>& values);
    JsonObjectWriter& object(std::string_view key, const JsonObjectWriter& value);
    JsonObjectWriter& flag(std::string_view key, bool value);
    JsonObjectWriter& integer(std::string_view key, std::int64_t value);
    // Written as the JSON library writes a double: a non-finite value becomes null.
    JsonObjectWriter& number(std::string_view key, double value);
    JsonObjectWriter& null(std::string_view key);

    // The object's text: "{}" when nothing was written.
    std::string str() const;

private:
    void begin_member(std::string_view key);

    std::string members_;
};

}  // namespace wim_dax::json
