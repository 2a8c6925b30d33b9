#include "screen_context/ocr_models/ocr_download_progress.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json ocr_download_progress_payload(const OcrDownloadProgress& progress) {
    const double percentage = progress.total == 0 ? 0.0
                                                  : static_cast<double>(progress.downloaded) /
                                                        static_cast<double>(progress.total) * 100.0;
    return {{"catalog_id", progress.catalog_id},
            {"stage", progress.stage},
            {"downloaded", progress.downloaded},
            {"total", progress.total},
            {"percentage", percentage},
            {"file", or_null(progress.file)},
            {"file_index", or_null(progress.file_index)},
            {"file_count", or_null(progress.file_count)},
            {"error", or_null(progress.error)}};
}

void emit_ocr_download_progress(platform::EventSink& events, const OcrDownloadProgress& progress) {
    (void)events.emit("ocr-download-progress", ocr_download_progress_payload(progress));
}

}  // namespace wim_dax::screen_context::ocr_models
