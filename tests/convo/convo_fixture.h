/*
 * Builds the controller and its dispatcher over shared services and turns command results into
 * plain JSON that tests can compare. A test queues dialog answers or changes settings and secrets,
 * then runs a command by name; the controller reads settings_ through a function that copies it
 * under settings_mutex_. make_controller may be called again with other limits or helper options,
 * and the services with their contents carry over. The members are declared so that teardown
 * destroys dispatcher_ first, then controller_, then the services and settings.
 */
#pragma once

// A conversation controller over test services: settings held in memory, the memory secret
// store, the headless desktop text and dialogs that answer what the test scripts. Its commands
// are called by name with the pages' JSON.

#include <deque>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "convo/convo_commands.h"
#include "convo/convo_controller.h"
#include "convo/settings_catalog.h"
#include "platform/audio/headless_audio_host.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/dialogs/dialogs.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_copy.h"
#include "text_rules/desktop_text.h"

namespace wim_dax::convo::test {

// One mutex guards both the queued answers and the recorded options, so a test may queue or read
// while pick runs on another thread.
class ScriptedDialogs final : public dialogs::Dialogs {
public:
    void answer(dialogs::PickResult result) {
        const std::lock_guard lock(mutex_);
        answers_.push_back(std::move(result));
    }
    dialogs::PickResult pick(const dialogs::FileDialogOptions& options) override {
        const std::lock_guard lock(mutex_);
        asked_.push_back(options);
        // With no answer queued the dialog counts as cancelled: the result holds a value, and that
        // value is an empty optional.
        if (answers_.empty()) {
            return std::optional<std::vector<dialogs::PickedLocation>>();
        }
        auto next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }
    dialogs::SaveResult pick_save_path(const dialogs::FileDialogOptions&) override {
        return std::optional<dialogs::PickedLocation>();
    }
    std::string message(const dialogs::MessageDialogOptions& options) override {
        return dialogs::dismissal_label(options);
    }
    std::vector<dialogs::FileDialogOptions> asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<dialogs::PickResult> answers_;
    std::vector<dialogs::FileDialogOptions> asked_;
};

class ConvoFixture : public testing::Test {
public:
    using json = nlohmann::json;

    // The members below have their initial values before this body runs, so the services exist
    // when the controller receives them.
    ConvoFixture() { make_controller({}); }

    // Drops the old dispatcher and controller before building new ones. If nothing else holds the
    // old controller, its destructor has finished by then, including the stop of a helper it
    // started.
    void make_controller(llm::LlmHttpLimits limits, HelperOptions helper = {}) {
        dispatcher_.reset();
        controller_.reset();
        controller_ = std::make_shared<ConvoController>(ConvoServices{
            .get_settings = settings_reader(),
            .secrets = secrets_,
            .desktop = desktop_,
            .dialogs = dialogs_,
            .http = limits,
            .audio = audio_,
            .helper = std::move(helper),
        });
        dispatcher_ = std::make_unique<platform::CommandDispatcher>();
        const auto added = register_convo_commands(*dispatcher_, controller_);
        ASSERT_TRUE(added.has_value()) << added.error();
    }

    // The change runs while the lock is held and the mutex is not recursive, so it must not call
    // change_settings, reset_settings or settings_catalog_now.
    void change_settings(const std::function<void(settings::AppSettings&)>& change) {
        const std::lock_guard lock(settings_mutex_);
        change(*settings_);
    }
    void reset_settings() {
        const std::lock_guard lock(settings_mutex_);
        settings_ = settings::SettingsCopy();
    }

    // The command's data, or its error text as a JSON string under "error".
    json call(std::string_view name, json args = json::object()) {
        const auto result = dispatcher_->invoke(name, "main", args);
        if (!result) {
            return json{{"error", result.error()}};
        }
        // The round trip through text gives a plain json value, whose object keys are sorted.
        // Tests that check key order call dispatcher_ directly.
        return json::parse(result->dump());
    }

    // An object whose sole key is "error" counts as a failure. A success comes back as "no error:
    // " and its JSON, so a failed comparison shows what the command returned.
    std::string error_of(std::string_view name, json args = json::object()) {
        const auto answer = call(name, std::move(args));
        return answer.is_object() && answer.contains("error") && answer.size() == 1
                   ? answer["error"].get<std::string>()
                   : "no error: " + answer.dump();
    }

    // A "mode" already present in extra is overwritten by the mode argument.
    std::string prepare(std::string_view mode, json extra = json::object()) {
        extra["mode"] = mode;
        return call("convo_prepare_session", extra)["session_id"].get<std::string>();
    }

    std::vector<SettingsCatalogEntry> settings_catalog_now() {
        const std::lock_guard lock(settings_mutex_);
        return settings_catalog(*settings_);
    }

    // The controller's reader of settings_, copying the record out under the lock.
    std::function<settings::AppSettings()> settings_reader();

    std::mutex settings_mutex_;
    settings::SettingsCopy settings_;
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    std::shared_ptr<text_rules::HeadlessDesktopText> desktop_ =
        std::make_shared<text_rules::HeadlessDesktopText>();
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<platform::audio::HeadlessAudioHost> audio_ =
        std::make_shared<platform::audio::HeadlessAudioHost>();
    std::shared_ptr<ConvoController> controller_;
    std::unique_ptr<platform::CommandDispatcher> dispatcher_;
};

}  // namespace wim_dax::convo::test
