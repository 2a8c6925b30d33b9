#include "screen_context/ocr_runtime/ocr_runtime_protocol.h"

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

std::expected<std::string, std::string> ocr_request_line(std::uint64_t request_id,
                                                         std::string_view op,
                                                         const nlohmann::json& parameters) {
    if (!parameters.is_object() && !parameters.is_null()) {
        return std::unexpected("Failed to encode OCR request: the parameters are a " +
                               std::string(parameters.type_name()) + ", not an object");
    }
    try {
        std::string line = "{\"request_id\":" + std::to_string(request_id) +
                           ",\"op\":" + nlohmann::json(op).dump();
        if (parameters.is_object()) {
            for (const auto& [key, value] : parameters.items()) {
                line += ',' + nlohmann::json(key).dump() + ':' + value.dump();
            }
        }
        return line + '}';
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
