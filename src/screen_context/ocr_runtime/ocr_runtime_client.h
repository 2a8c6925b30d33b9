#pragma once

// The capture engine's way to the OCR runtime process.

#include "screen_context/active_ocr_model.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_runtime {

// The application's folders where the runtime is looked for, read at each search.
class OcrRuntimePlacesSource {
public:
    virtual ~OcrRuntimePlacesSource() = default;
    virtual OcrRuntimePlaces runtime_places() = 0;
};

class OcrRuntimeClient final : public OcrRuntime {
public:
    explicit OcrRuntimeClient(OcrRuntimePlacesSource& places) : places_(places) {}

    std::expected<OcrRuntimeAnswer, std::string> request(const ActiveOcrModel& model,
                                                         std::string_view operation,
                                                         const nlohmann::json& arguments,
                                                         std::chrono::milliseconds limit) override;

private:
    OcrRuntimePlacesSource& places_;
};

}  // namespace wim_dax::screen_context::ocr_runtime
