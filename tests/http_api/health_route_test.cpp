/*
 * Serves the health route with different sets of managers and compares the exact text of its
 * reply. Two small fakes supply the trouble: one lists sentences about missing services, the other
 * reports a load failure for a single model. The selected model is written to the settings first,
 * because the route has to match a failure against it before reporting it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "api_test_server.h"
#include "core/version.h"
#include "http_api/missing_services.h"
#include "models/transcription_control.h"
#include "settings/field/selected_model.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

// Gives back the sentences it was built with, unchanged, so that quoting and repairing them is
// left to the route.
class NamedMissing final : public MissingServices {
public:
    explicit NamedMissing(std::vector<std::string> sentences) : sentences_(std::move(sentences)) {}
    std::vector<std::string> missing() const override { return sentences_; }

private:
    std::vector<std::string> sentences_;
};

// A transcription manager for which one model failed to load.
class FailedModel final : public models::TranscriptionControl {
public:
    FailedModel(std::string model, std::string error)
        : model_(std::move(model)), error_(std::move(error)) {}
    // No model is loaded, so the failure can be learnt from load_failure() alone.
    std::optional<std::string> get_current_model() const override { return std::nullopt; }
    std::expected<void, std::string> load_model(std::string_view) override { return {}; }
    std::expected<void, std::string> unload_model() override { return {}; }
    // Answers with the error just for the one id given at construction, compared exactly; other
    // ids give nullopt.
    std::optional<std::string> load_failure(std::string_view model_id) const override {
        return model_id == model_ ? std::optional(error_) : std::nullopt;
    }

private:
    std::string model_;
    std::string error_;
};

// The body is compared as text: the route writes it without the JSON library, so its quoting,
// member order and replaced UTF-8 are what is checked here.
TEST(HealthRoute, NamesTheMissingServicesAndTheSelectedModelsFailure) {
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    auto settings = api.settings_in(home.data_dir());
    // The settings are changed by reading a copy, setting the field and writing the copy back.
    // Without the write, the route would not find "small" as the selected model.
    auto stored = settings::read_copy(*settings);
    settings::field::selected_model(*stored) = "small";
    ASSERT_TRUE(settings::write_copy(*settings, stored));
    // The second sentence holds the byte C3, which begins a two-byte character, followed by a
    // blank. It is invalid UTF-8, and the reply must carry the replacement character, bytes EF BF
    // BD, in its place.
    const auto missing = std::make_shared<NamedMissing>(
        std::vector<std::string>{"The \"tray\" could not start.", "Caf\xC3 is gone."});
    const auto failed_small = std::make_shared<FailedModel>("small", "Out of memory: \"small\".");
    const auto failed_other = std::make_shared<FailedModel>("large-v3", "Out of memory.");
    // Left without its closing brace, so each case can add its members and then close the object.
    const std::string ok = std::string(R"({"status":"ok","version":")") + core::kVersion + '"';
    // The three bytes stand in an ordinary literal between two raw ones, because a raw literal
    // would keep the backslashes as text.
    const std::string listed = R"(,"missing":["The \"tray\" could not start.","Caf)"
                               "\xEF\xBF\xBD"
                               R"( is gone."])";

    // The cases cover each part alone and both together, where `missing` comes before
    // `model_failure`. In the last one "large-v3" failed while "small" is selected, so the failure
    // is left out.
    const struct {
        const char* name;
        RouteManagers managers;
        std::string body;
    } cases[] = {
        {"nothing wrong", {}, ok + "}"},
        {"a service missing", {.missing = missing}, ok + listed + "}"},
        {"the selected model failed",
         {.transcription = failed_small, .missing = missing},
         ok + listed +
             R"(,"model_failure":{"model_id":"small","error":"Out of memory: \"small\"."}})"},
        {"another model failed", {.transcription = failed_other}, ok + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Serves anew for each case on the same server object and settings, so that the managers
        // are all that differs.
        api.serve_with(RouteState(api.loopback, settings, {}, c.managers));
        const auto reply = api.call("GET", "/v1/health");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.body);
    }
}

}  // namespace
}  // namespace wim_dax::http_api
