#pragma once

// The one error type of every recognition engine operation.

#include <filesystem>
#include <string>
#include <system_error>

namespace wim_dax::stt::engines {

enum class EngineErrorKind { ModelNotFound, Inference, Audio, Config, Io, Other };

class EngineError {
public:
    static EngineError model_not_found(const std::filesystem::path& path);
    static EngineError inference(std::string message);
    static EngineError audio(std::string message);
    static EngineError config(std::string message);
    // `message` is the operating system's own description of the failure.
    static EngineError io(std::string message);
    static EngineError io(std::error_code code);
    static EngineError other(std::string message);

    EngineErrorKind kind() const { return kind_; }
    // What the error carries: the missing path, or the message without its prefix.
    const std::string& detail() const { return detail_; }
    // The text shown to the user, for example "model not found: /models/x/model.onnx".
    std::string message() const;

private:
    EngineError(EngineErrorKind kind, std::string detail)
        : kind_(kind), detail_(std::move(detail)) {}

    EngineErrorKind kind_;
    std::string detail_;
};

}  // namespace wim_dax::stt::engines
