#include "settings/settings_writer.h"

#include <cmath>
#include <type_traits>

#include "settings/record_fields.h"
#include "settings/shortest_float.h"
#include "settings/unicode_text.h"

namespace wim_dax::settings {
namespace {

// Compact JSON text. The text form keeps declaration order and writes 32-bit floats in their
// shortest form; the stored form sorts record members by name and widens 32-bit floats.
enum class TextForm { Declared, Stored };

template <TextForm Form>
class TextWriter {
public:
    static constexpr bool kSortedMembers = Form == TextForm::Stored;

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name) {
        separate();
        write_escaped(name);
        out_ += ':';
        after_key_ = true;
    }
    void null() { scalar("null"); }
    void boolean(bool value) { scalar(value ? "true" : "false"); }
    void unsigned_number(std::uint64_t value) { scalar(std::to_string(value)); }
    void signed_number(std::int64_t value) { scalar(std::to_string(value)); }
    void f32(float value) {
        if constexpr (Form == TextForm::Stored) {
            f64(static_cast<double>(value));
        } else {
            scalar(std::isfinite(value) ? format_shortest(value) : "null");
        }
    }
    void f64(double value) { scalar(std::isfinite(value) ? format_shortest(value) : "null"); }
    void string(std::string_view text) {
        separate();
        write_escaped(text);
    }
    std::string take() { return std::move(out_); }

private:
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) {
                out_ += ',';
            }
            first_.back() = false;
        }
    }
    void open(char bracket) {
        separate();
        out_ += bracket;
        first_.push_back(true);
    }
    void close(char bracket) {
        out_ += bracket;
        first_.pop_back();
    }
    void scalar(std::string_view text) {
        separate();
        out_ += text;
    }
    void write_escaped(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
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
                    if (c < 0x20) {
                        out_ += "\\u00";
                        out_ += kHex[c >> 4];
                        out_ += kHex[c & 0xF];
                    } else {
                        out_ += ch;
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

// A parsed JSON value; objects keep their members sorted by name.
class ValueWriter {
public:
    static constexpr bool kSortedMembers = false;  // the value sorts its members itself

    void begin_object() { open(nlohmann::json::object()); }
    void end_object() { stack_.pop_back(); }
    void begin_array() { open(nlohmann::json::array()); }
    void end_array() { stack_.pop_back(); }
    void key(std::string_view name) { key_ = name; }
    void null() { place(nullptr); }
    void boolean(bool value) { place(value); }
    void unsigned_number(std::uint64_t value) { place(value); }
    void signed_number(std::int64_t value) { place(value); }
    void f32(float value) { f64(static_cast<double>(value)); }
    void f64(double value) {
        if (std::isfinite(value)) {
            place(value);
        } else {
            null();
        }
    }
    void string(std::string_view text) { place(std::string(text)); }
    nlohmann::json take() { return std::move(root_); }

private:
    nlohmann::json* place(nlohmann::json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        nlohmann::json& parent = *stack_.back();
        if (parent.is_object()) {
            return &(parent[key_] = std::move(value));
        }
        parent.push_back(std::move(value));
        return &parent.back();
    }
    void open(nlohmann::json container) { stack_.push_back(place(std::move(container))); }

    nlohmann::json root_;
    std::vector<nlohmann::json*> stack_;
    std::string key_;
};

// Set when a value cannot be written; the first failure wins.
struct WriteStatus {
    std::optional<std::string> error;
};

template <typename W>
void write_value(W& w, WriteStatus& status, const bool& value);
template <typename W>
void write_value(W& w, WriteStatus& status, const std::string& value);
template <typename W>
void write_value(W& w, WriteStatus& status, const std::filesystem::path& value);
template <typename W>
void write_value(W& w, WriteStatus& status, const TtsStyleControlValue& value);
template <typename W, typename Int>
requires std::is_integral_v<Int> &&
    (!std::is_same_v<Int, bool>)void write_value(W& w, WriteStatus& status, const Int& value);
template <typename W>
void write_value(W& w, WriteStatus& status, const float& value);
template <typename W>
void write_value(W& w, WriteStatus& status, const double& value);
template <typename W, SettingsEnum E>
void write_value(W& w, WriteStatus& status, const E& value);
template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::optional<T>& value);
template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::vector<T>& value);
template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::map<std::string, T>& value);
template <typename W, SettingsRecord T>
void write_value(W& w, WriteStatus& status, const T& record);

template <typename W>
void write_value(W& w, WriteStatus&, const bool& value) {
    w.boolean(value);
}

template <typename W>
void write_value(W& w, WriteStatus&, const std::string& value) {
    w.string(value);
}

template <typename W>
void write_value(W& w, WriteStatus& status, const std::filesystem::path& value) {
    const std::string& text = value.native();
    if (!is_valid_utf8(text)) {
        if (!status.error) {
            status.error = "path contains invalid UTF-8 characters";
        }
        w.null();
        return;
    }
    w.string(text);
}

template <typename W>
void write_value(W& w, WriteStatus& status, const TtsStyleControlValue& value) {
    w.begin_object();
    w.key("kind");
    w.string(std::array<std::string_view, 3>{"number", "boolean", "text"}[value.value.index()]);
    w.key("value");
    std::visit([&](const auto& content) { write_value(w, status, content); }, value.value);
    w.end_object();
}

template <typename W, typename Int>
requires std::is_integral_v<Int> &&
    (!std::is_same_v<Int, bool>)void write_value(W& w, WriteStatus&, const Int& value) {
    if constexpr (std::is_signed_v<Int>) {
        w.signed_number(value);
    } else {
        w.unsigned_number(value);
    }
}

template <typename W>
void write_value(W& w, WriteStatus&, const float& value) {
    w.f32(value);
}

template <typename W>
void write_value(W& w, WriteStatus&, const double& value) {
    w.f64(value);
}

template <typename W, SettingsEnum E>
void write_value(W& w, WriteStatus&, const E& value) {
    w.string(to_stored_name(value));
}

template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::optional<T>& value) {
    if (!value) {
        w.null();
        return;
    }
    write_value(w, status, *value);
}

template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::vector<T>& values) {
    w.begin_array();
    for (const auto& value : values) {
        write_value(w, status, value);
    }
    w.end_array();
}

template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const std::map<std::string, T>& values) {
    w.begin_object();
    for (const auto& [key, value] : values) {
        w.key(key);
        write_value(w, status, value);
    }
    w.end_object();
}

template <typename W, SettingsRecord T>
void write_value(W& w, WriteStatus& status, const T& record) {
    const auto write_member = [&](const FieldInfo& info, const auto& member) {
        if (!info.written) {
            return;
        }
        w.key(info.key);
        write_value(w, status, member);
    };
    w.begin_object();
    if constexpr (W::kSortedMembers) {
        for (const std::size_t index : sorted_field_order<T>()) {
            with_field<T>(record, index, write_member);
        }
    } else {
        RecordTraits<T>::fields(record, write_member);
    }
    w.end_object();
}

// The record written by W, or the first error met.
template <typename W, typename T>
auto write_all(const T& record) -> std::expected<decltype(std::declval<W&>().take()), std::string> {
    W writer;
    WriteStatus status;
    write_value(writer, status, record);
    if (status.error) {
        return std::unexpected(*status.error);
    }
    return writer.take();
}

}  // namespace

std::expected<nlohmann::json, std::string> settings_to_json_value(const AppSettings& settings) {
    return write_all<ValueWriter>(settings);
}

std::expected<std::string, std::string> stored_settings_text(const AppSettings& settings) {
    return write_all<TextWriter<TextForm::Stored>>(settings);
}

std::expected<std::string, std::string> AppSettings::serialize() const {
    return write_all<TextWriter<TextForm::Declared>>(*this);
}

// Nested records hold no path, so writing them cannot fail.
template <typename T>
nlohmann::json to_json_value(const T& record) {
    return *write_all<ValueWriter>(record);
}

template <typename T>
std::string to_json_text(const T& record) {
    return *write_all<TextWriter<TextForm::Declared>>(record);
}

#define WIM_DAX_INSTANTIATE_WRITERS(T)                      \
    template nlohmann::json to_json_value(const T& record); \
    template std::string to_json_text(const T& record)

WIM_DAX_INSTANTIATE_WRITERS(ShortcutBinding);
WIM_DAX_INSTANTIATE_WRITERS(PostProcessProvider);
WIM_DAX_INSTANTIATE_WRITERS(LLMPrompt);
WIM_DAX_INSTANTIATE_WRITERS(DictionaryEntry);
WIM_DAX_INSTANTIATE_WRITERS(ToneDefinition);
WIM_DAX_INSTANTIATE_WRITERS(WriteRuleMatchers);
WIM_DAX_INSTANTIATE_WRITERS(WriteRuleOverrides);
WIM_DAX_INSTANTIATE_WRITERS(WriteRule);
WIM_DAX_INSTANTIATE_WRITERS(Snippet);
WIM_DAX_INSTANTIATE_WRITERS(WatchFolderConfig);
WIM_DAX_INSTANTIATE_WRITERS(TtsVoiceTuningSettings);
WIM_DAX_INSTANTIATE_WRITERS(TtsVoicePreset);

#undef WIM_DAX_INSTANTIATE_WRITERS

}  // namespace wim_dax::settings
