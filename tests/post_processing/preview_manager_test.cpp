/*
 * Drives the preview handshake: the manager hands out a request id and a receiver, the round trip
 * emits the payload and blocks, and an answer given for that id wakes it with the text to deliver.
 * Since the round trip blocks its caller, the tests answer from a second thread that waits for the
 * recorded event. Accepting, editing, rejecting, timing out and a failed emit are covered, and
 * afterwards the id must be gone. The last test runs the text preview itself against a model that
 * echoes its transcript.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "actions/llm_providers.h"
#include "actions/preview_command.h"
#include "llm/chat_client.h"
#include "platform/secrets/memory_secret_store.h"
#include "post_processing/preview_manager.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/selected_language.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"

namespace wim_dax::post_processing {
namespace {

using namespace std::chrono_literals;

TEST(PreviewManager, IdsAndResolution) {
    PreviewManager manager;
    PreviewManager::Registration first = manager.register_preview();
    PreviewManager::Registration second = manager.register_preview();
    EXPECT_EQ(first.request_id, "preview-0");
    EXPECT_EQ(second.request_id, "preview-1");

    ASSERT_TRUE(manager.resolve_preview("preview-0", true, "edited").has_value());
    const PreviewReceiver::Result answer = first.receiver.wait_for(1s);
    EXPECT_EQ(answer.outcome, PreviewReceiver::Outcome::Decided);
    EXPECT_EQ(answer.decision.final_text, "edited");
    // The first answer took the entry out, so an id can be answered once.
    EXPECT_EQ(manager.resolve_preview("preview-0", true, std::nullopt).error(),
              "Preview request 'preview-0' not found");

    manager.discard_preview("preview-1");
    // Discarding wakes the waiting side with Closed, which it can tell apart from a decision.
    EXPECT_EQ(second.receiver.wait_for(1s).outcome, PreviewReceiver::Outcome::Closed);

    // Held in an optional so that the test can destroy the receiver while the manager still has
    // the entry.
    std::optional<PreviewManager::Registration> gone = manager.register_preview();
    // Copied first, because reset() destroys the registration and the string inside it.
    const std::string id = gone->request_id;
    gone.reset();  // the waiting side gave up
    // This answer finds the entry but no receiver, and it removes the entry as well: the same call
    // right after it reports "not found" instead.
    EXPECT_EQ(manager.resolve_preview(id, true, std::nullopt).error(),
              "Preview request 'preview-2' is no longer active");
    EXPECT_EQ(manager.resolve_preview(id, true, std::nullopt).error(),
              "Preview request 'preview-2' not found");
}

// Answers the preview that the recorder announces, from another thread.
std::future<std::expected<void, std::string>> answer_when_shown(
    PreviewManager& manager, test::EventRecorder& events, bool accepted,
    std::optional<std::string> final_text, std::chrono::milliseconds after = 0ms) {
    // The async policy is needed: a deferred task would not start before get(), which the callers
    // reach after the blocking round trip. The manager and the events are held by reference and
    // must outlive the future; the answer is copied, since the parameters end with this call.
    return std::async(std::launch::async, [&, accepted, final_text, after] {
        events.wait_for("post-process-preview-request", 1, 5s);
        std::this_thread::sleep_for(after);
        const auto payload = events.payloads("post-process-preview-request").back();
        return manager.resolve_preview(payload["request_id"].get<std::string>(), accepted,
                                       final_text);
    });
}

PreviewPayload refinement_preview() {
    return {.source_text = "um hello", .preview_text = "Hello.", .origin = "post_process"};
}

TEST(PreviewManager, RoundTrip) {
    struct Case {
        const char* name;
        bool accepted;
        // Absent means the preview text is taken as shown. An empty string is an edit like any
        // other and is delivered as empty text.
        std::optional<std::string> final_text;
        // What the round trip returns; nullopt means that nothing is to be delivered.
        std::optional<std::string> delivered;
    };
    const Case cases[] = {
        {"accepted unchanged", true, std::nullopt, "Hello."},
        {"accepted with an edit", true, "Hello!", "Hello!"},
        {"accepted as empty", true, "", ""},
        {"rejected", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case restarts the count, so the payload below can expect
        // preview-0 every time.
        PreviewManager manager;
        test::EventRecorder events;
        bool shown = false;
        // Started before the round trip, which holds this thread until an answer arrives.
        auto answer = answer_when_shown(manager, events, c.accepted, c.final_text);
        EXPECT_EQ(
            run_preview_round_trip(manager, events, refinement_preview(), [&] { shown = true; }),
            c.delivered)
            << c.name;
        EXPECT_TRUE(answer.get().has_value()) << c.name;
        EXPECT_TRUE(shown);
        const nlohmann::json payload = events.payloads("post-process-preview-request").front();
        EXPECT_EQ(payload,
                  nlohmann::json::parse(R"({"request_id":"preview-0","source_text":"um hello",
            "preview_text":"Hello.","translated_text":null,"destination_label":null,
            "origin":"post_process"})"));
    }
    // The dump is compared as a string, so this also fixes the order of the keys, which the
    // comparison of parsed JSON above ignores. Fields that were not set appear as null or as empty
    // strings, not as missing keys.
    EXPECT_EQ(
        preview_payload_json({.request_id = "preview-0"}).dump(),
        R"({"request_id":"preview-0","source_text":"","preview_text":"","translated_text":null,"destination_label":null,"origin":null})");
}

TEST(PreviewManager, LateAnswerFindsNothing) {
    PreviewManager manager;
    test::EventRecorder events;
    test::LogCapture logs;
    auto late = answer_when_shown(manager, events, true, std::nullopt, 200ms);
    // A 50 ms limit stands in for the five minutes.
    EXPECT_EQ(run_preview_round_trip(manager, events, refinement_preview(), {}, 50ms),
              std::nullopt);
    // The answer comes 200 ms after the event, long after the wait ended at 50 ms. "Not found"
    // shows that the timeout removed the entry; an entry left behind without its receiver would
    // give "no longer active".
    EXPECT_EQ(late.get().error(), "Preview request 'preview-0' not found");
    EXPECT_EQ(logs.count(log::Level::Warn, "Preview request 'preview-0' timed out"), 1u);
    EXPECT_EQ(kPreviewTimeLimit, std::chrono::seconds(300));
}

// Refuses each event, so the round trip has to cope with a preview that nobody can see.
class RefusingSink : public platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view,
                                          const nlohmann::ordered_json&) override {
        return std::unexpected("no window");
    }
};

TEST(PreviewManager, FailedEmitDeliversThePreview) {
    PreviewManager manager;
    RefusingSink events;
    test::LogCapture logs;
    // No thread answers here, so the call must return by itself. The text is delivered unedited,
    // because a preview that could not be shown must not cost the user the result.
    EXPECT_EQ(run_preview_round_trip(manager, events, refinement_preview(), {}), "Hello.");
    EXPECT_EQ(
        logs.count(log::Level::Error, "Failed to emit post-process preview request: no window"),
        1u);
    EXPECT_EQ(manager.resolve_preview("preview-0", true, std::nullopt).error(),
              "Preview request 'preview-0' not found");
}

// Returns the part of the user message after the transcript marker, so the result depends on the
// text that was sent and no network is needed.
class EchoLlm final : public llm::LlmClient {
public:
    llm::LlmChatResult llm_chat_dispatch(llm::LlmChatRequest request) override {
        const std::string& message = request.user_message;
        const std::string marker = "\n\nTranscript:\n";
        // Relies on the marker being in the message; the marker's own length is added so that the
        // answer starts after it.
        return message.substr(message.find(marker) + marker.size());
    }
    llm::LlmChatResult llm_chat(const settings::PostProcessProvider&, const std::string&,
                                const std::string&, const std::string&) override {
        return std::unexpected("unused");
    }
};

TEST(PreviewManager, PreviewPostProcessText) {
    EchoLlm llm;
    actions::BridgePlatformLanguageModel platform;
    secrets::MemorySecretStore secrets;
    const actions::PostProcessServices services{llm, platform, secrets, nullptr};
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::post_process_cleanup_level(settings) =
        settings::PostProcessCleanupLevel::Medium;
    settings::field::post_process_providers(settings) = {
        {.id = "loop", .base_url = "http://127.0.0.1:1"}};
    // The id ties three settings together: it must match a provider in the list and a key in the
    // models map, as "p" must match a prompt.
    settings::field::post_process_provider_id(settings) = "loop";
    settings::field::post_process_models(settings) = {{"loop", "llama3.2"}};
    settings::field::post_process_prompts(settings) = {{.id = "p", .prompt = "Fix grammar."}};
    settings::field::post_process_selected_prompt_id(settings) = "p";
    settings::field::selected_language(settings) = "zh-Hans";

    const auto result =
        preview_post_process_text(services, settings, "um uh 我們的 軟體 網路", "  ");
    ASSERT_TRUE(result.has_value()) << result.error();
    // raw_text still has its "um uh", so it is the transcript before cleanup, but already in
    // Simplified characters for zh-Hans. The conversion works on words and not only on single
    // characters: 軟體 becomes 软件, where a character by character mapping would give 软体.
    EXPECT_EQ(result->raw_text, "um uh 我们的 软件 网络");
    // The two spaces passed as the last argument count as no context.
    EXPECT_EQ(result->active_app_context, std::nullopt);

    // Changes the same settings object through the reference. With the Raw level there is no
    // processed text to preview, and that is reported as an error.
    settings::field::post_process_cleanup_level(settings) = settings::PostProcessCleanupLevel::Raw;
    EXPECT_EQ(
        preview_post_process_text(services, settings, "um hello there my friend", std::nullopt)
            .error(),
        "Post-processing did not produce a result");
}

}  // namespace
}  // namespace wim_dax::post_processing
