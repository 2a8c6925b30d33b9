/*
 * Builds one error of each kind and checks both the kind and the text shown to the user.
 */
#include "stt/engines/engine_error.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

TEST(EngineError, EachKindShowsItsPrefixOrTheBareText) {
    // Io and Other add no prefix: Io shows the error code's own message and Other the text it was
    // given. The remaining kinds put their name before the text, so "bad run" becomes "inference
    // error: bad run".
    const struct {
        EngineError error;
        EngineErrorKind kind;
        const char* message;
    } cases[] = {
        {EngineError::model_not_found("/m/model.onnx"), EngineErrorKind::ModelNotFound,
         "model not found: /m/model.onnx"},
        {EngineError::inference("bad run"), EngineErrorKind::Inference, "inference error: bad run"},
        {EngineError::audio("too short"), EngineErrorKind::Audio, "audio error: too short"},
        {EngineError::config("Missing required metadata key: vocab_size"), EngineErrorKind::Config,
         "config error: Missing required metadata key: vocab_size"},
        {EngineError::io(std::make_error_code(std::errc::no_such_file_or_directory)),
         EngineErrorKind::Io, "No such file or directory"},
        {EngineError::other("something else"), EngineErrorKind::Other, "something else"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.message);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines
