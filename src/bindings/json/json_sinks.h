#pragma once

// Where the writer of the boundary tables puts what it writes: compact JSON text in declaration
// or stored form, or a parsed value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::bindings {

enum class JsonForm {
    Declared,  // declaration order, 32-bit floats in their shortest form
    Stored,    // members of every record sorted by key, 32-bit floats widened
};

enum class JsonLayout {
    Compact,
    Indented,  // each member and element on a line of its own, two spaces per level
};

class TextSink {
public:
    explicit TextSink(JsonForm form = JsonForm::Declared, JsonLayout layout = JsonLayout::Compact)
        : form_(form), layout_(layout) {}

    bool sorted_members() const { return form_ == JsonForm::Stored; }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);
    void null() { scalar("null"); }
    void boolean(bool value) { scalar(value ? "true" : "false"); }
    void unsigned_number(std::uint64_t value) { scalar(std::to_string(value)); }
    void signed_number(std::int64_t value) { scalar(std::to_string(value)); }
    void f32(float value);
    void f64(double value);
    void string(std::string_view text);
    std::string take() { return std::move(out_); }

private:
    void separate();
    void open(char bracket);
    void close(char bracket);
    void scalar(std::string_view text);
    void write_escaped(std::string_view text);
    void new_line(std::size_t depth);

    JsonForm form_;
    JsonLayout layout_;
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Builds a parsed value: Json is nlohmann::ordered_json (declaration order, floats as the
// double of their shortest 32-bit text) or nlohmann::json (the stored form).
template <typename Json>
class ValueSink {
public:
    bool sorted_members() const { return false; }  // a value orders its members itself
    void begin_object() { open(Json::object()); }
    void end_object() { stack_.pop_back(); }
    void begin_array() { open(Json::array()); }
    void end_array() { stack_.pop_back(); }
    void key(std::string_view name) { key_ = name; }
    void null() { place(nullptr); }
    void boolean(bool value) { place(value); }
    void unsigned_number(std::uint64_t value) { place(value); }
    void signed_number(std::int64_t value) { place(value); }
    void f32(float value);
    void f64(double value);
    void string(std::string_view text) { place(std::string(text)); }
    Json take() { return std::move(root_); }

private:
    Json* place(Json value);
    void open(Json container) { stack_.push_back(place(std::move(container))); }

    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
};

using OrderedValueSink = ValueSink<nlohmann::ordered_json>;
using StoredValueSink = ValueSink<nlohmann::json>;

extern template class ValueSink<nlohmann::ordered_json>;
extern template class ValueSink<nlohmann::json>;

}  // namespace wim_dax::bindings
