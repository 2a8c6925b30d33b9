#include "platform/json/json_object_writer.h"

#include <nlohmann/json.hpp>

#include "platform/json/json_text.h"

namespace wim_dax::json {

namespace {

std::string json_string(std::string_view text) {
    return dump_json_text(nlohmann::json(std::string(text)));
}

}  // namespace

JsonObjectWriter& JsonObjectWriter::text(std::string_view key, std::string_view value) {
    begin_member(key);
    members_ += json_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::texts(std::string_view key,
                                          const std::vector<std::string>& values) {
    begin_member(key);
    members_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        members_ += (i == 0 ? "" : ",") + json_string(values[i]);
    }
    members_ += ']';
    return *this;
}

JsonObjectWriter& JsonObjectWriter::object(std::string_view key, const JsonObjectWriter& value) {
    begin_member(key);
    members_ += value.str();
    return *this;
}

JsonObjectWriter& JsonObjectWriter::flag(std::string_view key, bool value) {
    begin_member(key);
    members_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::integer(std::string_view key, std::int64_t value) {
    begin_member(key);
    members_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::number(std::string_view key, double value) {
    begin_member(key);
    members_ += nlohmann::json(value).dump();
    return *this;
}

JsonObjectWriter& JsonObjectWriter::null(std::string_view key) {
    begin_member(key);
    members_ += "null";
    return *this;
}

std::string JsonObjectWriter::str() const {
    return '{' + members_ + '}';
}

void JsonObjectWriter::begin_member(std::string_view key) {
    if (!members_.empty()) {
        members_ += ',';
    }
    members_ += json_string(key) + ':';
}

}  // namespace wim_dax::json
