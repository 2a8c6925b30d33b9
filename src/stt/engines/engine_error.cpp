/*
 * Builds errors through named factories, each pairing a kind with a detail string, and turns that
 * pair into user text in message(). The prefix is added there and not stored, so detail() stays
 * free of it.
 */
#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines {

EngineError EngineError::model_not_found(const std::filesystem::path& path) {
    return {EngineErrorKind::ModelNotFound, path.string()};
}

EngineError EngineError::inference(std::string message) {
    return {EngineErrorKind::Inference, std::move(message)};
}

EngineError EngineError::audio(std::string message) {
    return {EngineErrorKind::Audio, std::move(message)};
}

EngineError EngineError::config(std::string message) {
    return {EngineErrorKind::Config, std::move(message)};
}

EngineError EngineError::io(std::string message) {
    return {EngineErrorKind::Io, std::move(message)};
}

// Keeps the text of the code and drops its number, so callers can tell system failures apart by
// wording alone.
EngineError EngineError::io(std::error_code code) {
    return io(code.message());
}

EngineError EngineError::other(std::string message) {
    return {EngineErrorKind::Other, std::move(message)};
}

std::string EngineError::message() const {
    switch (kind_) {
        case EngineErrorKind::ModelNotFound:
            return "model not found: " + detail_;
        case EngineErrorKind::Inference:
            return "inference error: " + detail_;
        case EngineErrorKind::Audio:
            return "audio error: " + detail_;
        case EngineErrorKind::Config:
            return "config error: " + detail_;
        // These two show the detail unprefixed, since it has to read as a full message by itself,
        // such as "No such file or directory".
        case EngineErrorKind::Io:
        case EngineErrorKind::Other:
            break;
    }
    return detail_;
}

}  // namespace wim_dax::stt::engines
