#pragma once

// The downloadable recognition model a capture runs, and the runtime process that runs it.

#include <chrono>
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

struct ActiveOcrModel {
    // For a tessdata pack: the folder that holds the .traineddata files.
    std::filesystem::path model_dir;
    std::string id;
    OcrBackendKind backend = OcrBackendKind::TessdataPack;
};

// The process-wide record: the selection it was computed for, and the model when runnable.
struct ActiveOcrModelRecord {
    std::optional<std::string> requested_id;
    std::optional<ActiveOcrModel> resolved;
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
