#pragma once

// A model manager over a temporary data folder, wired to a scripted transcription manager, with
// one event recorder that hears the loads, the settings writes and the model events in order.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_harness.h"
#include "models/model_services.h"
#include "models/transcription_control.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::models::testing {

enum class LoadOutcome { Succeeds, Fails, Throws };

// Loads as scripted; each load shows in the recorder as "test-load" with the id, so its place
// among the other events can be checked.
class FakeTranscription final : public TranscriptionControl {
public:
    explicit FakeTranscription(platform::EventSink& events) : events_(events) {}

    std::optional<std::string> get_current_model() const override {
        std::lock_guard lock(mutex_);
        return current_;
    }

    std::expected<void, std::string> load_model(std::string_view model_id) override {
        const std::string id(model_id);
        LoadOutcome outcome;
        {
            std::lock_guard lock(mutex_);
            loads_.push_back(id);
            outcome = outcome_;
        }
        (void)events_.emit("test-load", id);
        if (during_load_) {
            during_load_();
        }
        if (outcome == LoadOutcome::Throws) {
            throw std::runtime_error("engine crashed");
        }
        if (outcome == LoadOutcome::Fails) {
            return std::unexpected("Failed to load model " + id);
        }
        std::lock_guard lock(mutex_);
        current_ = id;
        return {};
    }

    std::expected<void, std::string> unload_model() override {
        std::lock_guard lock(mutex_);
        ++unloads_;
        current_.reset();
        return {};
    }

    // Runs inside every later load, as another change to the app would while a model loads.
    void set_during_load(std::function<void()> action) { during_load_ = std::move(action); }

    void set_outcome(LoadOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
    }
    std::vector<std::string> loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }
    int unloads() const {
        std::lock_guard lock(mutex_);
        return unloads_;
    }

private:
    platform::EventSink& events_;
    mutable std::mutex mutex_;
    LoadOutcome outcome_ = LoadOutcome::Succeeds;
    std::function<void()> during_load_;
    std::optional<std::string> current_;
    std::vector<std::string> loads_;
    int unloads_ = 0;
};

class SelectionFixture {
public:
    explicit SelectionFixture(ModelManagerOptions options = {}) {
        models = harness.manager(std::move(options));
        harness.settings_events.clear();
        transcription = std::make_shared<FakeTranscription>(harness.settings_events);
        services = {.settings = &harness.settings(),
                    .events = &harness.settings_events,
                    .models = models,
                    .transcription = transcription};
    }

    settings::SettingsCopy stored() { return settings::read_copy(harness.settings()); }

    void select(const std::string& id, const std::string& provider = "stt_whisper") {
        auto settings = stored();
        settings::field::selected_model(*settings) = id;
        settings::field::selected_stt_model_id(*settings) = id;
        settings::field::selected_stt_provider_id(*settings) = provider;
        settings::write_copy(harness.settings(), settings);
    }

    // A downloaded Whisper file of the catalogue.
    void place_file(const std::string& filename, std::string_view bytes = "ggml weights") {
        write_text(harness.stt_dir() / filename, bytes);
        models->update_download_status();
    }

    std::vector<std::string> names() const { return harness.settings_events.names(); }

    ModelHarness harness;
    std::shared_ptr<ModelManager> models;
    std::shared_ptr<FakeTranscription> transcription;
    ModelServices services;
};

}  // namespace wim_dax::models::testing
