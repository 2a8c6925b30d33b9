/*
 * Exercises the refinement logic with no network: a scripted chat client and a fake on-device
 * model take the place of the real ones and record what they are asked. Most tests build a
 * Harness, load its script, call run and then look at the output, the recorded requests, the
 * events and the log. Scripts must be loaded before run, as each chat request takes the next
 * answer from the front. Reading structured answers is also tested directly, without a Harness.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/llm_providers.h"
#include "actions/post_process.h"
#include "platform/secrets/memory_secret_store.h"
#include "refine_settings.h"
#include "settings/field/fallback_to_raw_on_failure.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions {
namespace {

using settings::PostProcessCleanupLevel;
using settings::PostProcessProvider;
using test::provider;
using test::refine_settings;

// Answers chat requests from a script, streaming each answer as two chunks.
class ScriptedLlm final : public llm::LlmClient {
public:
    // An answer has three forms: an error, success without content, and text. An exhausted script
    // yields success without content, which ends a refinement without another attempt, so an
    // unplanned extra request shows up in the request count rather than as an error.
    llm::LlmChatResult llm_chat_dispatch(llm::LlmChatRequest request) override {
        std::lock_guard lock(mutex_);
        llm::LlmChatResult answer =
            script.empty() ? llm::LlmChatResult(std::nullopt) : script.front();
        if (!script.empty()) {
            script.pop_front();
        }
        // Chunks are sent just when the caller asked for them and there is text. Errors and empty
        // answers stream nothing.
        if (request.chunks != nullptr && answer && *answer) {
            const std::string& text = **answer;
            // Splits by bytes, the second chunk taking the odd one. The 10 bytes of {"text":1}
            // become {"tex and t":1}, so a test can see that chunks are passed on as they come,
            // whatever they contain.
            request.chunks->send(text.substr(0, text.size() / 2));
            request.chunks->send(text.substr(text.size() / 2));
        }
        // Comes last because moving the request away would leave nothing to read chunks from. The
        // stored copy keeps the chunks pointer, which tests should compare with null and not
        // follow after the run.
        requests.push_back(std::move(request));
        return answer;
    }
    // Refinement is expected to use the dispatch call. A call landing here returns an error and
    // leaves no trace in requests.
    llm::LlmChatResult llm_chat(const PostProcessProvider&, const std::string&, const std::string&,
                                const std::string&) override {
        return std::unexpected("unused");
    }

    // Filled and read by the tests without the lock, which is fine before run starts and after it
    // returns; the mutex covers just the dispatch call.
    std::deque<llm::LlmChatResult> script;
    std::vector<llm::LlmChatRequest> requests;

private:
    std::mutex mutex_;
};

// Available and answering well unless a test says otherwise. It gives the same answer for each
// call, unlike the chat script, which is used up.
class FakePlatformModel final : public llm::PlatformLanguageModel {
public:
    int is_apple_intelligence_available() override { return available; }
    std::expected<std::string, std::string> run_apple_llm(const std::string& instructions,
                                                          const std::string& text, int) override {
        // Recorded before the answer is returned, so failing calls count too.
        calls.push_back({instructions, text});
        return answer;
    }
    int available = 1;
    std::expected<std::string, std::string> answer = "Hello there my friend.";
    std::vector<std::pair<std::string, std::string>> calls;
};

constexpr const char* kTranscript = "um hello there my friend";

// Holds everything one refinement needs. Because targets points at the recorders inside the same
// object, a Harness must stay where it was built; the mutex in ScriptedLlm already rules out
// copying and moving it.
struct Harness {
    ScriptedLlm llm;
    FakePlatformModel platform;
    secrets::MemorySecretStore secrets;
    test::EventRecorder all;
    test::EventRecorder overlay;
    PostProcessEventTargets targets{&all, &overlay};

    // With with_app set to false no event targets are passed, as in a run without the application.
    std::optional<PostProcessOutput> run(const settings::AppSettings& settings,
                                         std::string_view text = kTranscript, bool with_app = true,
                                         PostProcessInput input = {}) {
        return post_process_transcript({llm, platform, secrets, with_app ? &targets : nullptr},
                                       input, settings, text);
    }
};

// An IPv4-mapped loopback address, which the locality rule treats as remote. The final true turns
// structured output on, so refinements with this provider start with a structured attempt.
const PostProcessProvider kRemote = provider("openai", "http://[::ffff:127.0.0.1]:9/v1", true);

// Collects the conditions under which a refinement is not even attempted. One Harness serves all
// the runs, so the empty request and event lists at the end speak for each of them.
TEST(PostProcess, SkipsWithoutARequest) {
    Harness h;
    auto settings_copy = refine_settings(kRemote);
    settings::AppSettings& settings = *settings_copy;
    settings::field::post_process_cleanup_level(settings) = PostProcessCleanupLevel::Raw;
    EXPECT_FALSE(h.run(settings).has_value());
    settings::field::post_process_cleanup_level(settings) = PostProcessCleanupLevel::Light;
    // A short, finished sentence without fillers leaves nothing to do at the Light level, so no
    // request is spent on it.
    EXPECT_FALSE(h.run(settings, "Thanks, see you soon.").has_value());
    settings::field::post_process_provider_id(settings) = "missing";
    EXPECT_FALSE(h.run(settings).has_value());
    settings_copy = refine_settings(kRemote);
    settings::field::post_process_models(settings).clear();
    EXPECT_FALSE(h.run(settings).has_value());
    settings_copy = refine_settings(kRemote);
    settings::field::post_process_selected_prompt_id(settings) = "gone";
    EXPECT_FALSE(h.run(settings).has_value());
    EXPECT_TRUE(h.llm.requests.empty());
    // No status was sent either: the decision to skip falls before progress begins, and no window
    // sees a "streaming" that leads nowhere.
    EXPECT_TRUE(h.all.events().empty());
}

// The same rule as with the real client, here without a server. The built-in runtime gives an
// output in this test because the scripted client answers for it, so what is checked is the
// permission alone.
TEST(PostProcess, LocalPrivacyBlocksRemoteProviders) {
    struct Case {
        PostProcessProvider chosen;
        bool allowed;
    };
    const Case cases[] = {
        {kRemote, false},
        {provider("lan", "http://192.168.1.5:8080/v1"), false},
        {provider("loop", "http://127.0.0.1:9/v1"), true},
        {provider("wim_dax_local", ""), true},
    };
    for (const Case& c : cases) {
        Harness h;
        // An answer is ready even for the blocked rows, so an empty result there cannot come from
        // an empty script.
        h.llm.script = {llm::LlmChatResult("Hello there my friend.")};
        auto settings_copy = refine_settings(c.chosen);
        settings::AppSettings& settings = *settings_copy;
        settings::field::local_privacy_mode(settings) = true;
        test::LogCapture logs;
        EXPECT_EQ(h.run(settings).has_value(), c.allowed) << c.chosen.id;
        EXPECT_EQ(h.llm.requests.size(), c.allowed ? 1u : 0u) << c.chosen.id;
        // Blocking is reported once per refinement, and an allowed provider must not cause the
        // warning at all.
        EXPECT_EQ(logs.count(log::Level::Warn, "Local privacy mode blocked non-local provider"),
                  c.allowed ? 0u : 1u);
    }
}

TEST(PostProcess, StructuredRequestAndAnswers) {
    struct Case {
        const char* name;
        std::vector<llm::LlmChatResult> script;
        std::optional<std::string> final_text;
        std::size_t requests;
    };
    // The zero-width row holds valid JSON with the right key, but nothing remains of its value
    // after cleaning, so it is handled like an answer without the key and gets a plain attempt.
    // Success without content is different: it ends the refinement after one request.
    const Case cases[] = {
        {"fenced json",
         {llm::LlmChatResult("```json {\"transcription\":\"Hello there my friend.\"}```")},
         "Hello there my friend.",
         1},
        {"only a text member: one plain attempt",
         {llm::LlmChatResult("{\"text\":\"x\"}"), llm::LlmChatResult("Hello there my friend!")},
         "Hello there my friend!",
         2},
        {"zero-width transcription is malformed",
         {llm::LlmChatResult("{\"transcription\":\"\u200B\u200B\"}"),
          llm::LlmChatResult(std::nullopt)},
         std::nullopt,
         2},
        {"no content: no retry", {llm::LlmChatResult(std::nullopt)}, std::nullopt, 1},
        {"failure: plain attempt",
         {llm::LlmChatResult(std::unexpected("HTTP 500")),
          llm::LlmChatResult("Hello there my friend.")},
         "Hello there my friend.",
         2},
        {"plain refusal",
         {llm::LlmChatResult(std::unexpected("HTTP 500")),
          llm::LlmChatResult("I'm sorry, but I can't help with that.")},
         std::nullopt,
         2},
        {"plain failure",
         {llm::LlmChatResult(std::unexpected("x")), llm::LlmChatResult(std::unexpected("y"))},
         std::nullopt,
         2},
    };
    for (const Case& c : cases) {
        Harness h;
        h.llm.script.assign(c.script.begin(), c.script.end());
        const auto output = h.run(*refine_settings(kRemote));
        EXPECT_EQ(output ? std::optional(output->result.final_text) : std::nullopt, c.final_text)
            << c.name;
        // Stops on a mismatch, since front() and the second request are read below.
        ASSERT_EQ(h.llm.requests.size(), c.requests) << c.name;
        const llm::LlmChatRequest& first = h.llm.requests.front();
        ASSERT_TRUE(first.response_format.has_value()) << c.name;
        // At this level the format is the bare schema. The wrapper with name and strict that
        // appears on the wire is put on by the real client.
        EXPECT_EQ(
            first.response_format->dump(),
            R"({"type":"object","properties":{"transcription":{"type":"string","description":"The cleaned and processed transcription text"}},"required":["transcription"],"additionalProperties":false})");
        if (c.requests == 2) {
            // The second attempt drops the schema, so a service that cannot handle structured
            // output still gets a request it can answer.
            EXPECT_FALSE(h.llm.requests[1].response_format.has_value()) << c.name;
        }
    }
}

// Pins what counts as a readable structured answer: an object with a string under "transcription"
// that is not empty after cleaning, either bare or inside a closed fence. Anything else gives no
// value, which the caller takes as a reason for the plain attempt.
TEST(PostProcess, ReadsStructuredAnswers) {
    struct Case {
        const char* content;
        std::optional<std::string> transcription;
    };
    // The second row shows three tolerances at once: blanks around the fence, an upper case
    // language tag, and blanks around the value. In the third row the zero-width character is
    // removed and the visible text stays. An opening fence without a closing one is refused even
    // though its JSON is complete.
    const Case cases[] = {
        {"```json {\"transcription\":\"Hello.\"}```", "Hello."},
        {"  ```JSON\n{\"transcription\": \" Hello. \"}\n```  ", "Hello."},
        {"{\"transcription\":\"Hi\u200B there\"}", "Hi there"},
        {"{\"text\":\"Hello.\"}", std::nullopt},
        {"{\"transcription\":\"\u200B\u200C\uFEFF\"}", std::nullopt},
        {"{\"transcription\":7}", std::nullopt},
        {"[\"transcription\"]", std::nullopt},
        {"``````", std::nullopt},  // the closing fence must start at offset 4 or later
        {"```json {\"transcription\":\"Hello.\"}", std::nullopt},
        {"Hello.", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_structured_transcription(c.content), c.transcription) << c.content;
    }
}

// Checks how prompt, key and transcript end up in a request, first with a custom prompt and an
// unreadable key, then with a prompt that adds nothing and a key that can be read.
TEST(PostProcess, RequestContents) {
    Harness h;
    h.llm.script = {llm::LlmChatResult("Hello there my friend.")};
    h.secrets.fail_with("The keyring is locked.");
    auto settings_copy = refine_settings(provider("ollama", "http://localhost:11434"));
    settings::AppSettings& settings = *settings_copy;
    // Just "Fix grammar." must survive as an instruction. The transcript heading and the ${output}
    // placeholder are cut off, since the transcript travels in the user message.
    settings::field::post_process_prompts(settings)[0].prompt =
        "Fix grammar.\n\nTranscript:\n${output}";
    test::LogCapture logs;
    const auto output = h.run(settings);
    ASSERT_TRUE(output.has_value());
    ASSERT_EQ(h.llm.requests.size(), 1u);
    // Refers into the requests vector. The second run below appends to that vector and may move
    // its elements, so this reference must not be used after it.
    const llm::LlmChatRequest& sent = h.llm.requests[0];
    EXPECT_EQ(sent.api_key, "");
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Failed to load secure post-process API key for "
                         "provider 'ollama': The keyring is locked."),
              1u);
    EXPECT_EQ(sent.model, "llama3.2");
    EXPECT_TRUE(sent.system_prompt.ends_with("\n\nAdditional custom instructions:\nFix grammar."));
    EXPECT_EQ(output->system_prompt, sent.system_prompt);
    EXPECT_NE(sent.user_message.find("\n\nTranscript:\num hello there my friend"),
              std::string::npos);

    h.llm.script = {llm::LlmChatResult("Hello there my friend.")};
    // Ends the simulated failure, so that the key stored next can be read.
    h.secrets.fail_with(std::nullopt);
    ASSERT_TRUE(h.secrets.set("post_process_provider:ollama", "sk-1").has_value());
    // A stored prompt with this wording is not repeated as custom instructions, unlike "Fix
    // grammar." above, so the section heading must be absent from the second request.
    settings::field::post_process_prompts(settings)[0].prompt =
        "You are a local dictation post-processor. Return only the final text. Apply personal "
        "dictionary spellings exactly when they appear.";
    ASSERT_TRUE(h.run(settings).has_value());
    EXPECT_EQ(h.llm.requests[1].api_key, "sk-1");
    EXPECT_EQ(h.llm.requests[1].system_prompt.find("Additional custom instructions"),
              std::string::npos);
}

// Pins when the request marks the end of the utterance as unsure: at most eight words, no end
// mark, and no word such as "first" or "list" that hints at an enumeration.
TEST(PostProcess, LowBoundaryConfidence) {
    struct Case {
        const char* text;
        bool low;
    };
    // The last two rows have eight and seven words and no end mark, so length alone would make
    // them low. The hint decides, and it is found inside other words too, as "list" in "playlist".
    const Case cases[] = {
        {"um so please buy the milk and", true},
        {"um so please buy the milk and.", false},
        {"um uh so please buy the milk now", true},         // 8 words
        {"um uh so please buy the milk now today", false},  // 9 words
        {"um so please do the first one now", false},       // "first"
        {"um so please check the playlist now", false},     // "list" inside a word
    };
    for (const Case& c : cases) {
        Harness h;
        // The model echoes the text, as this test looks at the request and not at the result.
        h.llm.script = {llm::LlmChatResult(std::string(c.text))};
        (void)h.run(*refine_settings(provider("x", "http://127.0.0.1:1")), c.text);
        ASSERT_EQ(h.llm.requests.size(), 1u) << c.text;
        const std::string& message = h.llm.requests[0].user_message;
        EXPECT_EQ(message.find("Utterance boundary confidence: low") != std::string::npos, c.low)
            << c.text;
        if (c.low) {
            // An unsure ending also sets the rewrite strength to zero. The line break in the
            // search text keeps a value such as 0.5 from matching.
            EXPECT_NE(message.find("Rewrite strength: 0\n"), std::string::npos) << c.text;
        }
    }
}

// Covers progress for a refinement with two attempts, for a failed request and for a run without
// event targets.
TEST(PostProcess, ProgressEvents) {
    Harness h;
    h.llm.script = {llm::LlmChatResult("{\"text\":1}"),
                    llm::LlmChatResult("Hello there my friend.")};
    ASSERT_TRUE(h.run(*refine_settings(kRemote)).has_value());
    // One status, two chunks and one status per request, as the scripted client cuts each answer
    // in two.
    const std::vector<std::string> twice = {
        "post-process-status", "post-process-chunk", "post-process-chunk", "post-process-status",
        "post-process-status", "post-process-chunk", "post-process-chunk", "post-process-status"};
    EXPECT_EQ(h.all.names(), twice);
    EXPECT_EQ(h.overlay.names(), twice);
    const auto statuses = h.all.payloads("post-process-status");
    EXPECT_EQ(statuses,
              (std::vector<nlohmann::json>{"streaming", "complete", "streaming", "complete"}));
    const auto chunks = h.all.payloads("post-process-chunk");
    // Entries 0 and 1 belong to the rejected first attempt. The 22 bytes of the second answer
    // arrive as "Hello there" and " my friend.", and joined they must give the text unchanged.
    EXPECT_EQ(chunks[2].get<std::string>() + chunks[3].get<std::string>(),
              "Hello there my friend.");

    Harness failed;
    // This provider does not use structured output, so the first error is final and one pair of
    // statuses is all there is.
    failed.llm.script = {llm::LlmChatResult(std::unexpected("connection refused"))};
    EXPECT_FALSE(failed.run(*refine_settings(provider("x", "http://127.0.0.1:1"))).has_value());
    EXPECT_EQ(failed.all.payloads("post-process-status"),
              (std::vector<nlohmann::json>{"streaming", "complete"}));

    Harness headless;
    headless.llm.script = {llm::LlmChatResult("{\"transcription\":\"Hello there my friend.\"}")};
    ASSERT_TRUE(headless.run(*refine_settings(kRemote), kTranscript, false).has_value());
    EXPECT_TRUE(headless.all.events().empty());
    // Without targets the request carries no chunk receiver, so the client has nothing to stream
    // to, while the refinement itself still works.
    EXPECT_EQ(headless.llm.requests[0].chunks, nullptr);
}

// Covers the on-device path, where no chat request may be sent. When the model is unavailable,
// fails or returns nothing visible, the fallback setting decides between the raw transcript and no
// output.
TEST(PostProcess, PlatformModelAndFallback) {
    const PostProcessProvider apple = provider("apple_intelligence", "");
    struct Case {
        const char* name;
        int available;
        std::expected<std::string, std::string> answer;
        bool fallback_on;
        std::optional<std::string> final_text;
    };
    const Case cases[] = {
        {"answers", 1, "Hello there my friend.", true, "Hello there my friend."},
        {"unavailable, fallback on", 0, "unused", true, kTranscript},
        {"unavailable, fallback off", 0, "unused", false, std::nullopt},
        {"fails", 1, std::unexpected("Null response from Apple LLM"), true, kTranscript},
        {"zero-width only", 1, "\u200B\u200D", true, kTranscript},
        {"zero-width only, fallback off", 1, "\u200B", false, std::nullopt},
    };
    // A new Harness per row resets both the recorded calls and the events.
    for (const Case& c : cases) {
        Harness h;
        h.platform.available = c.available;
        h.platform.answer = c.answer;
        auto settings_copy = refine_settings(apple);
        settings::AppSettings& settings = *settings_copy;
        settings::field::fallback_to_raw_on_failure(settings) = c.fallback_on;
        const auto output = h.run(settings, kTranscript, true,
                                  {.app_context = text_rules::ActiveAppContext{"com.x", "X"}});
        EXPECT_EQ(output ? std::optional(output->result.final_text) : std::nullopt, c.final_text)
            << c.name;
        EXPECT_TRUE(h.llm.requests.empty());
        if (output) {
            EXPECT_EQ(output->result.applied_tone_id, std::nullopt) << c.name;
            // The application context given as input must be in the result even when the raw
            // transcript is used.
            EXPECT_EQ(output->result.active_app_context,
                      (text_rules::ActiveAppContext{"com.x", "X"}));
        }
        // Availability is asked first; an unavailable model must not be called, though the
        // fallback still applies to it.
        EXPECT_EQ(h.platform.calls.size(), c.available == 1 ? 1u : 0u) << c.name;
        if (c.available == 1) {
            EXPECT_EQ(h.all.payloads("post-process-status").front(), "thinking") << c.name;
            EXPECT_EQ(h.all.payloads("post-process-status").back(), "complete") << c.name;
        }
    }
    BridgePlatformLanguageModel linux_model;
    // Built without a scripted bridge, so it reports what the platform offers. The expected 0
    // holds where there is no on-device model.
    EXPECT_EQ(linux_model.is_apple_intelligence_available(), 0);
}

// Compares the whole result as text, which pins the order of the keys and that absent values are
// written as null instead of being left out.
TEST(PostProcess, ResultJsonKeepsKeyOrder) {
    Harness h;
    h.llm.script = {llm::LlmChatResult("Hello there my friend.")};
    auto settings_copy = refine_settings(provider("x", "http://127.0.0.1:1"));
    settings::AppSettings& settings = *settings_copy;
    // The spoken "frend" becomes "friend" before the request. The JSON below therefore keeps
    // "frend" in raw_text, has "friend" in normalized_text, and lists the written form as the hit.
    settings::field::personal_dictionary(settings) = {{.spoken = "frend", .written = "friend"}};
    const screen_context::ScreenContextSnapshot screen{.snippets = {{"Hello", 1.0f}}};
    const auto output =
        h.run(settings, "um hello there my frend", true, {.screen_context = &screen});
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(
        text_rules::post_process_result_json(output->result).dump(),
        R"({"raw_text":"um hello there my frend","normalized_text":"um hello there my friend","final_text":"Hello there my friend.","dictionary_hits":["friend"],"context_impact":{"dictionary_context_hits":[],"snippet_context_hits":[],"context_changed_output":false,"context_sent_externally":false},"edits":{"removed_false_starts":true,"removed_fillers":true,"added_bullets":false,"added_paragraphs":false},"mode":"intent","cleanup_level":"medium","active_app_context":null,"applied_tone_id":null})");

    // The same snippet with a remote provider turns context_sent_externally to true. In the
    // loopback run above it is false, although the snippet was part of the input there as well.
    Harness remote;
    remote.llm.script = {
        llm::LlmChatResult("```json {\"transcription\":\"Hello there my friend.\"}```")};
    const auto sent =
        remote.run(*refine_settings(kRemote), kTranscript, true, {.screen_context = &screen});
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->result.context_impact->context_sent_externally);
}

}  // namespace
}  // namespace wim_dax::actions
