// Conversation mode in the real wim_dax binary, headless with the test bridge: the provider is
// configured through the setting commands and answers from 127.0.0.1.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/running_app_session.h"
#include "convo/audio_capture.h"
#include "platform/text/base64.h"
#include "stand_in_helper.h"
#include "support/fake_http_server.h"

namespace wim_dax::convo {
namespace {

using nlohmann::json;
using ConvoBinary = app::test_bridge::RunningAppSession;

TEST_F(ConvoBinary, TheRunningAppAnswersACoachTurnWithItsSuggestions) {
    // The scripted answer ends in a [[SETTING:shortcuts]] marker, which has to disappear from the
    // visible text and come back as a suggested action.
    wim_dax::test::FakeHttpServer provider;
    provider.on(
        "POST", "/v1/chat/completions",
        wim_dax::test::ScriptedResponse{
            .body =
                json{{"choices",
                      {{{"message", {{"content", "Open the shortcuts. [[SETTING:shortcuts]]"}}}}}}}
                    .dump()});
    test::StandInHelper helper;
    // A failing transcription makes the spoken turn's user text predictable: it must be "[voice
    // input]".
    helper.set("STAND_IN_TRANSCRIBE", "500");
    const auto reply = capture_wav_bytes(std::vector<float>(800, 0.25f));
    const std::string reply_audio = text::base64_encode(std::string(reply.begin(), reply.end()));
    helper.set("STAND_IN_REPLY_AUDIO", reply_audio);
    // Both variables have to be set before start(), because a process receives its environment
    // when it is launched.
    home_.set_env("WIM_DAX_PERSONAPLEX_HELPER", helper.script().string());
    home_.set_env("WIM_DAX_PERSONAPLEX_PORT", std::to_string(helper.port()));
    start();
    int id = 0;
    // Every call takes a new request id. A failed status is recorded with the full answer, and the
    // data is returned either way, so commands expected to fail go through invoke() directly.
    const auto ok = [&](const std::string& command, json args) {
        const json answer = invoke(++id, command, std::move(args));
        EXPECT_EQ(answer["status"], "ok") << command << ": " << answer.dump();
        return answer["data"];
    };
    // Later steps rely on these three commands: the text turn reaches the fake provider only with
    // this base URL, and the request must carry the model set here. The app adds /chat/completions
    // to the /v1 address.
    ok("set_post_process_provider", {{"providerId", "custom"}});
    ok("change_post_process_base_url_setting",
       {{"providerId", "custom"}, {"baseUrl", provider.base_url() + "/v1"}});
    ok("change_post_process_model_setting", {{"providerId", "custom"}, {"model", "coach-model"}});

    const auto catalog = ok("convo_get_settings_catalog", json::object());
    // The rows are searched by their "key" field through the projection, so the test does not
    // depend on their order.
    const auto provider_row = std::ranges::find(catalog, json("post_process_provider_id"),
                                                [](const json& row) { return row["key"]; });
    ASSERT_NE(provider_row, catalog.end()) << catalog.dump();
    // "custom" was set a moment ago, so the catalog must show current settings and not defaults.
    EXPECT_EQ((*provider_row)["current_value"], "custom");

    const auto session = ok("convo_prepare_session", {{"mode", "settings_coach"}});
    const std::string session_id = session["session_id"];
    const auto item = ok("convo_add_context_item", {{"sessionId", session_id},
                                                    {"label", "note"},
                                                    {"sourceType", "text"},
                                                    {"content", "héllo"}});
    // "héllo" has five letters, but é takes two bytes in UTF-8, so char_count is the length in
    // bytes.
    EXPECT_EQ(item["char_count"], 6);

    const auto turn = ok("convo_send_text_turn",
                         {{"sessionId", session_id}, {"text", "Where are the shortcuts?"}});
    EXPECT_EQ(turn["assistant_text"], "Open the shortcuts.");
    EXPECT_EQ(turn["suggested_actions"],
              json::parse(R"([{"action_type":"open_setting","label":"Open shortcuts",)"
                          R"("payload":"shortcuts"}])"));
    const auto requests = provider.requests("POST", "/v1/chat/completions");
    // One turn makes exactly one request to the provider, so a silent retry would fail here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::parse(requests[0].body)["model"], "coach-model");

    const auto stored = ok("convo_get_session", {{"sessionId", session_id}});
    EXPECT_EQ(stored["transcript"].size(), 2u);
    EXPECT_EQ(invoke(++id, "convo_get_session", {{"sessionId", "missing"}})["error"],
              "Session missing not found");

    // A spoken turn, answered by the stand-in helper the app starts on its port.
    EXPECT_EQ(ok("convo_check_availability", json::object())["helper_running"], false);
    // The four numbers are the bytes of "RIFF". The helper was not running just before this call
    // and is running after it, so the first spoken turn is what starts it.
    const auto spoken = ok("convo_send_audio_turn", {{"sessionId", session_id},
                                                     {"wavBytes", json::array({82, 73, 70, 70})}});
    EXPECT_EQ(spoken["user_text"], "[voice input]");
    EXPECT_EQ(spoken["assistant_text"], "Hello back!");
    EXPECT_EQ(spoken["audio_base64"], reply_audio);
    EXPECT_EQ(ok("convo_check_availability", json::object())["helper_running"], true);
    // The text turn and the spoken turn share one session and add two items each.
    EXPECT_EQ(ok("convo_get_session", {{"sessionId", session_id}})["transcript"].size(), 4u);
    const auto started = helper.records("start");
    // A single start record shows that the helper was launched once, with the port as its only
    // argument pair.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["argv"], json::array({"--port", std::to_string(helper.port())}));

    EXPECT_EQ(app_->quit(), 0) << app_->output();
    // Quitting the app must end the helper process too. The pid comes from the helper's own start
    // record, so the check has to follow quit().
    EXPECT_FALSE(test::process_alive(started[0]["pid"].get<pid_t>()));
}

}  // namespace
}  // namespace wim_dax::convo
