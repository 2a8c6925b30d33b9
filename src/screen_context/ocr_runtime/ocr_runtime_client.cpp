#include "screen_context/ocr_runtime/ocr_runtime_client.h"

#include "screen_context/ocr_runtime/ocr_runtime_process.h"

namespace wim_dax::screen_context::ocr_runtime {

std::expected<OcrRuntimeAnswer, std::string> OcrRuntimeClient::request(
    const ActiveOcrModel& model, std::string_view operation, const nlohmann::json& arguments,
    std::chrono::milliseconds limit) {
    auto envelope = ocr_runtime_request(places_.runtime_places(), model.catalog_id, model.backend,
                                        model.model_path, operation, arguments, limit);
    if (!envelope) {
        return std::unexpected(envelope.error());
    }
    return OcrRuntimeAnswer{.error = std::move(envelope->error),
                            .snippets = std::move(envelope->snippets)};
}

}  // namespace wim_dax::screen_context::ocr_runtime
