// The refinement preview and diagnostics commands as the pages call them: refinement through a
// fake OpenAI-compatible service on 127.0.0.1, previews the pipeline waits on, the router's
// view of a text, the capture cache, and the front application of a private X server.
#include "commands/refinement_preview/refinement_preview_commands.h"

#include <chrono>

#include <gtest/gtest.h>

#include "../setting_commands_fixture.h"
#include "actions/dictation/desktop_layers.h"
#include "actions/llm_providers.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/tone_definitions.h"
#include "settings/field/write_rules.h"
#include "support/fake_http_server.h"
#include "support/x11_session.h"

namespace wim_dax::commands::refinement_preview {
namespace {

using namespace std::chrono_literals;

// The "/v1" that refine_through_service puts in the base URL, followed by the client's chat path.
constexpr const char* kChatPath = "/v1/chat/completions";

// Builds {"choices":[{"message":{"content":"..."}}]}. The extra pair of braces around the message
// is what makes choices an array of one object.
wim_dax::test::ScriptedResponse chat_reply(const std::string& content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

// The on-device model's answer as the bridge gives it.
class ScriptedPlatformModel final : public llm::PlatformLanguageModel {
public:
    // Read anew on every call, so a test can change the answer after the commands are registered.
    int availability = 0;
    int is_apple_intelligence_available() override { return availability; }
    std::expected<std::string, std::string> run_apple_llm(const std::string&, const std::string&,
                                                          int) override {
        return std::unexpected(std::string("unused"));
    }
};

// Stands in where no desktop is wanted: the context lookup fails and there is no process id. If
// the error text "unused" turns up in a result, a command asked for the front application
// unexpectedly.
class NoFrontApplication final : public actions::dictation::FrontApplication {
public:
    std::expected<text_rules::ActiveAppContext, std::string> frontmost_app_context() override {
        return std::unexpected(std::string("unused"));
    }
    std::optional<pid_t> frontmost_app_pid() override { return std::nullopt; }
};

// Wall-clock milliseconds since the epoch, the scale that the captured_at_ms values below are
// written in.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Wires the commands to a real LLM client, preview manager and capture manager, with fakes for the
// HTTP service, the on-device model and, by default, the front application. Tests keep their own
// handles to these objects, so they can prepare or inspect state behind a command's back.
class PreviewCommands : public test::SettingCommandsTest {
protected:
    // The front application is a parameter so that the X11 fixture below can pass the desktop one;
    // it is moved into the services and not kept elsewhere in the fixture.
    explicit PreviewCommands(std::shared_ptr<actions::dictation::FrontApplication> front =
                                 std::make_shared<NoFrontApplication>())
        : services_{.settings = settings_,
                    .post_process = {llm_, platform_, *secrets_, nullptr},
                    .previews = previews_,
                    .context = context_,
                    .front_app = std::move(front)} {
        EXPECT_TRUE(register_refinement_preview_commands(dispatcher_, services_));
    }

    // Refinement on at a medium clean-up through the fake service.
    void refine_through_service() {
        // The id "custom" ties the setup together: it is the suffix of the secret's name, the
        // provider's id, the selected provider and the key in the model map. Changing it in one
        // place breaks the link to the others.
        EXPECT_TRUE(secrets_->set("post_process_provider:custom", "sk-test"));
        change([&](settings::AppSettings& s) {
            settings::field::post_process_enabled(s) = true;
            settings::field::post_process_cleanup_level(s) =
                settings::PostProcessCleanupLevel::Medium;
            // Replaces the whole provider list, so no other provider is there to be picked.
            settings::field::post_process_providers(s) = {
                {.id = "custom", .label = "Custom", .base_url = server_.base_url() + "/v1"}};
            settings::field::post_process_provider_id(s) = "custom";
            settings::field::post_process_models(s) = {{"custom", "llama3.2"}};
            settings::field::post_process_prompts(s) = {
                {.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
            settings::field::post_process_selected_prompt_id(s) = "p";
            // This alone applies no tone; a write rule has to name one, as the first test's does.
            settings::field::app_aware_tone_enabled(s) = true;
        });
    }

    wim_dax::test::FakeHttpServer server_;
    llm::LlmAppContext llm_context_;
    // Takes the address of llm_context_, which therefore has to stay declared above it.
    actions::ProviderLlmClient llm_{&llm_context_};
    ScriptedPlatformModel platform_;
    // Shared with the services: a preview registered through this pointer is the one that the
    // resolve command finds.
    std::shared_ptr<post_processing::PreviewManager> previews_ =
        std::make_shared<post_processing::PreviewManager>();
    std::shared_ptr<screen_context::ContextCaptureManager> context_ =
        std::make_shared<screen_context::ContextCaptureManager>();
    // Declared last because its initializer uses the members above, which have to be constructed
    // by then.
    RefinementPreviewServices services_;
};

TEST_F(PreviewCommands, ASampleTextIsRefinedByTheChosenProvider) {
    refine_through_service();
    // The editor's write rule gives it a tone, so the override shows in the result.
    change([](settings::AppSettings& s) {
        // The path to the tone is bundle id, then rule, then tone: "org.gnome.TextEditor" matches
        // this rule, its tone_id "warm" picks the definition below, and that definition's
        // instruction ends up in the request.
        settings::WriteRule rule;
        rule.id = "editor";
        rule.name = "Editor";
        rule.enabled = true;
        rule.matchers.bundle_ids = {"org.gnome.TextEditor"};
        rule.overrides.tone_id = "warm";
        settings::field::write_rules(s) = {rule};
        settings::field::tone_definitions(s) = {
            {.id = "warm", .label = "Warm", .instruction = "Sound warm."}};
    });
    server_.on("POST", kChatPath, chat_reply("Hello there my friend."));

    // The override is sent with spaces around it, and the context below shows it trimmed. The
    // localized name there equals the rule's name, "Editor".
    const auto result = ok(
        "preview_post_process_text",
        {{"text", "um hello there my friend"}, {"appBundleIdOverride", "  org.gnome.TextEditor "}});
    EXPECT_EQ(result["final_text"], "Hello there my friend.");
    EXPECT_EQ(result["active_app_context"].dump(),
              R"({"bundle_id":"org.gnome.TextEditor","localized_name":"Editor"})");
    EXPECT_EQ(result["applied_tone_id"], "warm");
    const auto chats = server_.requests("POST", kChatPath);
    // ASSERT, because the lines below index the first request and must not run on an empty list.
    ASSERT_EQ(chats.size(), 1u);
    // The leading "um" is left out of the search, so this holds whether or not the filler word is
    // removed before sending.
    EXPECT_NE(chats[0].body.find("hello there my friend"), std::string::npos);
    EXPECT_NE(chats[0].body.find("Sound warm."), std::string::npos);

    // The same scripted reply serves this second call. Without a bundle id no rule matches, so
    // there is no tone either.
    const auto without = ok("preview_post_process_text", {{"text", "um hello there my friend"}});
    EXPECT_EQ(without["active_app_context"], nullptr) << "a missing override is none";
    EXPECT_EQ(without["applied_tone_id"], nullptr);
}

TEST_F(PreviewCommands, RefinementWithoutAResultAnswersItsText) {
    refine_through_service();
    change([](settings::AppSettings& s) {
        // Overrides the Medium level just set. Raw asks no model, so the command has no refined
        // text to return and reports an error without contacting the service.
        settings::field::post_process_cleanup_level(s) = settings::PostProcessCleanupLevel::Raw;
    });
    refused("preview_post_process_text", {{"text", "um hello there my friend"}},
            "Post-processing did not produce a result");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PreviewCommands, APreviewIsResolvedOnce) {
    auto waiting = previews_->register_preview();
    const std::string id = waiting.request_id;
    // The decision is made before anyone waits, on this same thread. The receiver keeps it, so
    // wait_for finds it ready and the one second is just an upper bound.
    EXPECT_EQ(ok("resolve_post_process_preview", {{"requestId", id}, {"accepted", false}}),
              nullptr);
    const auto answer = waiting.receiver.wait_for(1s);
    EXPECT_EQ(answer.outcome, post_processing::PreviewReceiver::Outcome::Decided);
    EXPECT_FALSE(answer.decision.accepted);
    EXPECT_EQ(answer.decision.final_text, std::nullopt) << "a rejection carries no text";

    // The first answer removed the entry, so a late acceptance cannot overturn the rejection.
    refused("resolve_post_process_preview",
            {{"requestId", id}, {"accepted", true}, {"finalText", "late"}},
            "Preview request '" + id + "' not found");
}

TEST_F(PreviewCommands, AnEditedTextReachesThePipeline) {
    auto waiting = previews_->register_preview();
    ok("resolve_post_process_preview",
       {{"requestId", waiting.request_id}, {"accepted", true}, {"finalText", "Hello!"}});
    const auto answer = waiting.receiver.wait_for(1s);
    EXPECT_TRUE(answer.decision.accepted);
    EXPECT_EQ(answer.decision.final_text, "Hello!");
}

TEST_F(PreviewCommands, APreviewThePipelineGaveUpOnIsNoLongerActive) {
    // Held in an optional so that the registration can be destroyed in the middle of the test, as
    // happens when the waiting side goes away. The id is copied first because it is needed
    // afterwards.
    std::optional<post_processing::PreviewManager::Registration> waiting =
        previews_->register_preview();
    const std::string id = waiting->request_id;
    waiting.reset();  // the pipeline stopped waiting
    // The entry outlives its receiver until someone tries to answer it. This first attempt finds
    // it dead and drops it, which is why the second gets a different message.
    refused("resolve_post_process_preview", {{"requestId", id}, {"accepted", true}},
            "Preview request '" + id + "' is no longer active");
    // The entry is gone.
    refused("resolve_post_process_preview", {{"requestId", id}, {"accepted", true}},
            "Preview request '" + id + "' not found");
}

TEST_F(PreviewCommands, TheRouteDebugRecord) {
    // Both texts contain a list cue, but the path "src/groceries" makes the second one technical,
    // and it scores 2 against 4. Split at spaces they have 13 and 12 words, hence the lower bound
    // of 12 below.
    const struct {
        const char* text;
        int score;
        bool technical;
    } cases[] = {
        {"my grocery list has apples and pears and milk for the whole week", 4, false},
        {"my grocery list lives in src/groceries with apples pears and milk too", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto debug = ok("debug_analyze_post_process_route", {{"text", c.text}});
        EXPECT_EQ(debug["score"], c.score);
        EXPECT_EQ(debug["has_list_cue"], true);
        EXPECT_EQ(debug["has_technical_tokens"], c.technical);
        EXPECT_GE(debug["word_count"].get<int>(), 12);
    }
    // Two cues in four words: "scratch that" is the correction and "new paragraph" the paragraph
    // break. Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(
        ok("debug_analyze_post_process_route", {{"text", "scratch that, new paragraph"}}).dump(),
        R"({"route":"pass2","word_count":4,"has_correction_cue":true,"has_list_cue":false,)"
        R"("has_paragraph_cue":true,"has_transform_cue":false,)"
        R"("has_technical_tokens":false,"looks_incomplete":false,"score":5})");
}

TEST_F(PreviewCommands, TheOnDeviceModelIsAvailableOnlyWhenTheBridgeSaysOne) {
    actions::BridgePlatformLanguageModel system;
    // Takes the real bridge's answer for this system and passes it through the command, before the
    // scripted values replace it.
    platform_.availability = system.is_apple_intelligence_available();
    EXPECT_EQ(ok("check_apple_intelligence_available"), false) << "not on this system";
    // Just 1 counts as available; 2 and -1 show that the check is not merely for a nonzero or
    // positive value. The first pair is spelled out because it gives the list its element type.
    for (const auto& [availability, expected] : {std::pair{1, true}, {2, false}, {-1, false}}) {
        platform_.availability = availability;
        EXPECT_EQ(ok("check_apple_intelligence_available"), expected) << availability;
    }
}

TEST_F(PreviewCommands, ScreenContextDiagnosticsReadTheCaptureState) {
    // Before any capture the status is "failed", and unknown values appear as null instead of
    // being left out.
    EXPECT_EQ(ok("get_screen_context_diagnostics").dump(),
              R"({"status":"failed","has_screen_permission":false,"cache_size":0,)"
              R"("latest_capture_at_ms":null,"latest_context_age_ms":null,)"
              R"("latest_display_id":null,"latest_source":null,"latest_preview_text":null,)"
              R"("last_error":null,"latest_capture_duration_ms":null,"capture_health":null,)"
              R"("capture_health_reason":null,"capture_route":null})");

    const std::int64_t now = now_ms();
    {
        // The guard lives in its own block, so the lock is released before the command below reads
        // the same state.
        const auto access = context_->lock();
        access.state().status = history::ContextCaptureStatus::Ready;
        access.state().has_screen_permission = true;
        access.state().last_error = "Active display was unavailable for capture.";
        // Oldest first: one capture from a minute ago, then one from 100 ms ago. The latest_
        // fields have to come from the second, which alone has a snippet and a display id.
        access.cache() = {{.source = "periodic", .captured_at_ms = now - 60'000},
                          {.snippets = {{"Quarterly report", 0.9f}},
                           .source = "immediate",
                           .captured_at_ms = now - 100,
                           .display_id = 7}};
    }
    auto diagnostics = ok("get_screen_context_diagnostics");
    EXPECT_EQ(diagnostics["status"], "ready");
    EXPECT_EQ(diagnostics["has_screen_permission"], true);
    EXPECT_EQ(diagnostics["cache_size"], 2);
    EXPECT_EQ(diagnostics["latest_capture_at_ms"], now - 100) << "the newest is the last";
    // A lower bound, since the age is taken when the command runs, some time after now was read.
    EXPECT_GE(diagnostics["latest_context_age_ms"].get<std::int64_t>(), 100);
    EXPECT_EQ(diagnostics["latest_display_id"], 7);
    EXPECT_EQ(diagnostics["latest_source"], "immediate");
    EXPECT_EQ(diagnostics["latest_preview_text"], "Quarterly report");
    EXPECT_EQ(diagnostics["last_error"], "Active display was unavailable for capture.");

    // Drops the services' pointer while the fixture's own stays valid. The command notices, which
    // shows that it looks at services_ on each call and not at a copy made during registration.
    services_.context.reset();
    refused("get_screen_context_diagnostics", {},
            "state not managed for field `contextCaptureManager` on command "
            "`get_screen_context_diagnostics`");
}

// The front application on a private X server without a window manager, which leaves the
// root's _NET_ACTIVE_WINDOW to the test.
class PreviewCommandsX11 : public PreviewCommands {
protected:
    // The front application is created here, before SetUp has started the X server.
    PreviewCommandsX11()
        : PreviewCommands(std::make_shared<actions::dictation::DesktopFrontApplication>()) {}

    // Done here and not in the constructor because GTEST_SKIP and ASSERT_TRUE return from the
    // function. A server that cannot start skips the test; a client that cannot connect to a
    // running one fails it.
    void SetUp() override {
        auto server = wim_dax::test::XvfbServer::start();
        if (!server) {
            GTEST_SKIP() << server.error();
        }
        server_x_ = std::move(*server);
        auto client = wim_dax::test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
    }
    // GoogleTest runs this even after a skip or a failure in SetUp, when either pointer may still
    // be null; reset accepts that. The client goes first, so it is not left connected to a stopped
    // server.
    void TearDown() override {
        client_.reset();
        server_x_.reset();
    }

    // The X server, as distinct from server_, the HTTP one inherited from PreviewCommands.
    std::unique_ptr<wim_dax::test::XvfbServer> server_x_;
    std::unique_ptr<wim_dax::test::XClient> client_;
};

TEST_F(PreviewCommandsX11, TheFrontApplicationForTheExclusionList) {
    // Three states in turn: no active window yet, an active window with a name, and an active
    // window without one. The first and the last are both refused, but with different messages.
    refused("get_frontmost_app_for_exclusion", {}, "Null response while looking up frontmost app");
    client_->activate_new_window("Gnome-calculator");
    // The window's one name serves as both the bundle id and the localized name.
    EXPECT_EQ(ok("get_frontmost_app_for_exclusion").dump(),
              R"({"bundle_id":"Gnome-calculator","localized_name":"Gnome-calculator"})");
    client_->activate_new_window(nullptr);
    refused("get_frontmost_app_for_exclusion", {},
            "Frontmost app lookup returned an empty bundle identifier");
}

}  // namespace
}  // namespace wim_dax::commands::refinement_preview
