#pragma once

// What the model commands need of the transcription manager: which model it holds, loading one
// and letting it go. The transcription manager implements it; until it does, the application
// uses the model slot below.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/event_sink.h"

namespace wim_dax::models {

class ModelManager;

class TranscriptionControl {
public:
    virtual ~TranscriptionControl() = default;

    virtual std::optional<std::string> get_current_model() const = 0;
    // Blocks until the model is loaded; the error text is passed on as it stands.
    virtual std::expected<void, std::string> load_model(std::string_view model_id) = 0;
    virtual std::expected<void, std::string> unload_model() = 0;
};

// Runs the load as a task of its own and waits for it. The outer error is the task's: the load
// ended by an exception instead of an answer.
std::expected<std::expected<void, std::string>, std::string> run_model_load_task(
    TranscriptionControl& transcription, std::string_view model_id);

// Holds the id of the model dictation is to use, without an engine behind it: a load checks
// that the catalogue knows the model, and every change is announced as `model-state-changed`.
class ModelSlotTranscription final : public TranscriptionControl {
public:
    ModelSlotTranscription(std::shared_ptr<ModelManager> models, platform::EventSink& events);

    std::optional<std::string> get_current_model() const override;
    std::expected<void, std::string> load_model(std::string_view model_id) override;
    std::expected<void, std::string> unload_model() override;

private:
    void emit_state(std::string_view event_type, const std::optional<std::string>& model_id,
                    const std::optional<std::string>& model_name,
                    const std::optional<std::string>& error);

    std::shared_ptr<ModelManager> models_;
    platform::EventSink& events_;
    mutable std::mutex mutex_;
    std::optional<std::string> current_;
};

}  // namespace wim_dax::models
