#pragma once

// The downloadable recognition model a capture runs, and the runtime process that runs it.

#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screen_context/capture_payload.h"

namespace wim_dax::screen_context {

enum class OcrBackendKind { PaddleDetRec, PaddleVl, TransformersVl, MlxVl, TessdataPack };

// The JSON names, in declaration order.
inline constexpr std::array<std::string_view, 5> kOcrBackendKindNames{
    "paddle_det_rec", "paddle_vl", "transformers_vl", "mlx_vl", "tessdata_pack"};

constexpr std::string_view ocr_backend_kind_name(OcrBackendKind backend) {
    return kOcrBackendKindNames[static_cast<std::size_t>(backend)];
}

struct ActiveOcrModel {
    // For a tessdata pack: the folder that holds the .traineddata files.
    std::filesystem::path model_path;
    std::string catalog_id;
    OcrBackendKind backend = OcrBackendKind::TessdataPack;
    bool operator==(const ActiveOcrModel&) const = default;
};

// The process-wide record: the selection it was computed for, and the model when runnable.
struct ActiveOcrModelRecord {
    std::optional<std::string> requested_id;
    std::optional<ActiveOcrModel> resolved;
    bool operator==(const ActiveOcrModelRecord&) const = default;
};

struct OcrRuntimeAnswer {
    std::optional<std::string> error;
    std::optional<std::vector<NativeScreenContextSnippet>> snippets;
};

class OcrRuntime {
public:
    virtual ~OcrRuntime() = default;
    virtual std::expected<OcrRuntimeAnswer, std::string> request(
        const ActiveOcrModel& model, std::string_view operation, const nlohmann::json& arguments,
        std::chrono::milliseconds limit) = 0;
};

}  // namespace wim_dax::screen_context
