#include "screen_context/ocr_runtime/ocr_runtime_protocol.h"

#include <algorithm>

#include "bindings/json/json_reader.h"
#include "platform/json/json_text.h"
#include "platform/json/json_text_source.h"
#include "screen_context/capture_payload_record_fields.h"

namespace wim_dax::bindings {

// The free-form "info" value is kept whole, whatever its kind.
template <>
struct WiderReader<nlohmann::json> {
    static json::ReadResult<void> read(json::JsonSource& source, nlohmann::json& out) {
        auto value = json::read_json_value(source);
        if (!value) {
            return std::unexpected(value.error());
        }
        out = std::move(*value);
        return {};
    }
};

template <>
struct RecordTraits<screen_context::ocr_runtime::ResponseEnvelope> {
    static constexpr std::string_view name = "ResponseEnvelope";
    static constexpr std::string_view module_path = "ocr_runtime";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"error"}, r.error);
        f(FieldInfo{"snippets"}, r.snippets);
        f(FieldInfo{"info"}, r.info);
        f(FieldInfo{"request_id"}, r.request_id);
        f(FieldInfo{"ok"}, r.ok);
    }
};

}  // namespace wim_dax::bindings

namespace wim_dax::screen_context::ocr_runtime {
namespace {

bool needs_no_escape(const std::string& text) {
    return std::ranges::all_of(
        text, [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// A frame of several megabytes travels in every capture's request: text that needs no
// escaping (its Base64) is copied as it stands, and the line is sized once.
void append_json(std::string& line, const nlohmann::json& value) {
    if (value.is_string() && needs_no_escape(value.get_ref<const std::string&>())) {
        line += '"';
        line += value.get_ref<const std::string&>();
        line += '"';
        return;
    }
    line += value.dump();
}

std::size_t line_size_hint(const nlohmann::json& parameters) {
    std::size_t size = 64;
    if (!parameters.is_object()) {
        return size;
    }
    for (const auto& [key, value] : parameters.items()) {
        size +=
            key.size() + 8 + (value.is_string() ? value.get_ref<const std::string&>().size() : 24);
    }
    return size;
}

}  // namespace

std::expected<std::string, std::string> ocr_request_line(std::uint64_t request_id,
                                                         std::string_view op,
                                                         const nlohmann::json& parameters) {
    if (!parameters.is_object() && !parameters.is_null()) {
        return std::unexpected(
            "Failed to encode OCR request: the parameters must be a JSON object or null, not " +
            std::string(parameters.type_name()) + ".");
    }
    try {
        std::string line;
        line.reserve(line_size_hint(parameters));
        line += "{\"request_id\":";
        line += std::to_string(request_id);
        line += ",\"op\":";
        line += nlohmann::json(op).dump();
        if (parameters.is_object()) {
            for (const auto& [key, value] : parameters.items()) {
                line += ',';
                line += nlohmann::json(key).dump();
                line += ':';
                append_json(line, value);
            }
        }
        line += '}';
        return line;
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("Failed to encode OCR request: ") + error.what());
    }
}

std::expected<ResponseEnvelope, std::string> parse_response_envelope(std::string_view line) {
    json::JsonTextSource source(line);
    auto envelope = bindings::read_json<ResponseEnvelope>(source);
    if (!envelope) {
        return envelope;
    }
    if (auto rest = source.finish(); !rest) {
        return std::unexpected(rest.error());
    }
    return envelope;
}

}  // namespace wim_dax::screen_context::ocr_runtime
