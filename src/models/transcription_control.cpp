/*
 * Calls load_model on the caller's thread and turns an exception into the outer error, while a
 * failure the load reports itself stays in the inner one.
 */
#include "models/transcription_control.h"

#include <exception>

namespace wim_dax::models {

std::expected<std::expected<void, std::string>, std::string> run_model_load_task(
    TranscriptionControl& transcription, std::string_view model_id) {
    try {
        return transcription.load_model(model_id);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("the load task ended abnormally"));
    }
}

}  // namespace wim_dax::models
