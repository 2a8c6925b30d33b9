/*
 * Carries out the two kinds of sink the JSON writer feeds: TextSink appends characters, ValueSink
 * builds an nlohmann tree. Both take the same sequence of begin, key, value and end calls and keep
 * a stack of open containers, so calls must be balanced and each object value must follow its key.
 * In TextSink every value and key passes through separate, which decides on commas and line
 * breaks; in ValueSink every value passes through place.
 */
#include "bindings/json/json_sinks.h"

#include <cmath>

#include "platform/json/shortest_float.h"

namespace wim_dax::bindings {

void TextSink::key(std::string_view name) {
    separate();
    write_escaped(name);
    out_ += layout_ == JsonLayout::Indented ? ": " : ":";
    // Tells separate that the next value belongs right after the colon, with no comma or new line.
    after_key_ = true;
}

void TextSink::f32(float value) {
    if (form_ == JsonForm::Stored) {
        // Widening shows the float's exact value: 0.1f is stored as 0.10000000149011612.
        f64(static_cast<double>(value));
        return;
    }
    scalar(std::isfinite(value) ? json::format_shortest(value) : "null");
}

void TextSink::f64(double value) {
    scalar(std::isfinite(value) ? json::format_shortest(value) : "null");
}

void TextSink::string(std::string_view text) {
    separate();
    write_escaped(text);
}

// Writes what must stand before a key or value. For [1,2], open pushes true; 1 finds true, writes
// no comma and sets it to false; 2 finds false and writes the comma. Outside any container the
// stack is empty and nothing is added.
void TextSink::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
        new_line(first_.size());
    }
}

void TextSink::new_line(std::size_t depth) {
    if (layout_ == JsonLayout::Indented) {
        out_ += '\n';
        out_.append(2 * depth, ' ');
    }
}

void TextSink::open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
}

void TextSink::close(char bracket) {
    // An empty container stays on one line, as {} or []. Otherwise the bracket goes one level less
    // deep than the members, and the stack still counts this container, hence the minus one.
    if (!first_.back()) {
        new_line(first_.size() - 1);
    }
    out_ += bracket;
    first_.pop_back();
}

void TextSink::scalar(std::string_view text) {
    separate();
    out_ += text;
}

void TextSink::write_escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    // Runs of characters that need no escape go in whole: most text is one such run.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and be taken for
        // control characters; as it is, they pass through unescaped.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Flushes the run before the special character and starts the next one after it. For a,
        // tab, b this appends "a", then the escape, and the final append adds "b".
        out_.append(text, plain, at - plain);
        plain = at + 1;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                out_ += "\\u00";
                out_ += kHex[c >> 4];
                out_ += kHex[c & 0xF];
        }
    }
    out_.append(text, plain);
    out_ += '"';
}

template <typename Json>
void ValueSink<Json>::f32(float value) {
    if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
        // The double whose shortest text is the float's, so the value prints as written.
        if (std::isfinite(value)) {
            place(std::stod(json::format_shortest(value)));
            return;
        }
    }
    f64(static_cast<double>(value));
}

template <typename Json>
void ValueSink<Json>::f64(double value) {
    if (std::isfinite(value)) {
        place(value);
    } else {
        null();
    }
}

// Puts the value in the root, under the last key or at the end of an array, and returns where it
// now lives so that open can push that address. The addresses on the stack stay valid because a
// parent gains no further member until its open child has been popped.
template <typename Json>
Json* ValueSink<Json>::place(Json value) {
    if (stack_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_object()) {
        // A key given twice in one object replaces the earlier value.
        return &(parent[key_] = std::move(value));
    }
    parent.push_back(std::move(value));
    return &parent.back();
}

// f32, f64 and place are defined only in this source file, so a sink for another Json type needs
// its own instantiation here.
template class ValueSink<nlohmann::ordered_json>;
template class ValueSink<nlohmann::json>;

}  // namespace wim_dax::bindings
