#pragma once

// What the model commands need of the transcription manager: which model it holds, loading one
// and letting it go, and why a model failed to load.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::models {

class TranscriptionControl {
public:
    virtual ~TranscriptionControl() = default;

    virtual std::optional<std::string> get_current_model() const = 0;
    // Blocks until the model is loaded; the error text is passed on as it stands.
    virtual std::expected<void, std::string> load_model(std::string_view model_id) = 0;
    virtual std::expected<void, std::string> unload_model() = 0;
    // Why the model last failed to load or to run; none once it has loaded since.
    virtual std::optional<std::string> load_failure(std::string_view /*model_id*/) const {
        return std::nullopt;
    }
};

// Runs the load as a task of its own and waits for it. The outer error is the task's: the load
// ended by an exception instead of an answer.
std::expected<std::expected<void, std::string>, std::string> run_model_load_task(
    TranscriptionControl& transcription, std::string_view model_id);

}  // namespace wim_dax::models
