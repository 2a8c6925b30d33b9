// Conversation sessions as the pages prepare, read, reset and switch them.
#include <regex>

#include "convo/convo_records.h"
#include "convo_fixture.h"

namespace wim_dax::convo::test {
namespace {

using ConvoSessions = ConvoFixture;

// Runs the session commands through the dispatcher and compares the returned records field by
// field or whole. The id from a prepare call is passed back as sessionId to read, reset or change
// that session, and a new fixture for each test keeps sessions apart. Where a command would need a
// model's answer to fill a field, the test writes it straight into the controller's session.
// Refused calls are followed by a read of the real session to show that it stayed the same.
TEST_F(ConvoSessions, APreparedSessionHasItsDefaultsAndStaysReadable) {
    const auto session = call("convo_prepare_session", {{"mode", "settings_coach"}});
    // The id is generated, so it is copied from the result; the other fields are fixed defaults.
    // Both sides are plain json with sorted keys, so this comparison says nothing about the order
    // in which the command writes them.
    EXPECT_EQ(session.dump(), json({{"session_id", session["session_id"]},
                                    {"mode", "settings_coach"},
                                    {"transcript", json::array()},
                                    {"context_description", ""},
                                    {"voice_id", "NATM0"},
                                    {"speak_replies", true},
                                    {"context_items", json::array()},
                                    {"suggested_actions", json::array()}})
                                  .dump());
    // The pattern is a version 4 UUID in lower case: the third group starts with 4, and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(
        std::regex_match(session["session_id"].get<std::string>(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                    "[0-9a-f]{12}")));
    // Keys keep the record's order.
    const auto ordered = nlohmann::ordered_json::parse(
        dispatcher_->invoke("convo_get_session", "main", {{"sessionId", session["session_id"]}})
            ->dump());
    // ordered_json keeps keys as they stand in the text, while the plain json returned by call
    // would sort them and hide a changed order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "mode", "transcript",
                                              "context_description", "voice_id", "speak_replies",
                                              "context_items", "suggested_actions"}));
}

TEST_F(ConvoSessions, VoiceAndContextArgumentsAreKeptAsGiven) {
    struct Case {
        json args;
        std::string voice;
        std::string context;
    };
    // An empty voiceId is a value and is kept, whereas null gives the default voice NATM0. A null
    // context and an absent one both become an empty description, and spaces around a given
    // context are not trimmed.
    const Case cases[] = {
        {{{"mode", "selection"}, {"voiceId", ""}}, "", ""},
        {{{"mode", "selection"}, {"voiceId", nullptr}, {"context", nullptr}}, "NATM0", ""},
        {{{"mode", "files_context"}, {"voiceId", "NATF2"}, {"context", "  some text "}},
         "NATF2",
         "  some text "},
    };
    for (const auto& c : cases) {
        const auto session = call("convo_prepare_session", c.args);
        EXPECT_EQ(session["voice_id"], c.voice) << c.args.dump();
        EXPECT_EQ(session["context_description"], c.context) << c.args.dump();
    }
}

TEST_F(ConvoSessions, EveryPrepareMakesANewSessionAndEarlierOnesStay) {
    const auto first = prepare("selection");
    const auto second = prepare("selection");
    EXPECT_NE(first, second);
    EXPECT_EQ(call("convo_get_session", {{"sessionId", first}})["session_id"], first);
    EXPECT_EQ(call("convo_get_session", {{"sessionId", second}})["session_id"], second);
}

TEST_F(ConvoSessions, TheDecoderRefusesUnknownModesAndMissingArguments) {
    // Mode names are matched with their case, so a capital S is enough to make the mode unknown.
    EXPECT_EQ(error_of("convo_prepare_session", {{"mode", "Selection"}}),
              "invalid args `mode` for command `convo_prepare_session`: unknown variant "
              "`Selection`, expected one of `selection`, `settings_coach`, `files_context`");
    EXPECT_EQ(error_of("convo_prepare_session"),
              "invalid args `mode` for command `convo_prepare_session`: command "
              "convo_prepare_session missing required key mode");
    // The string "yes" is not converted to true. The arguments are decoded before the session
    // lookup, so the error names the type and not the unknown id.
    EXPECT_EQ(error_of("convo_update_speak_replies", {{"sessionId", "x"}, {"enabled", "yes"}}),
              "invalid args `enabled` for command `convo_update_speak_replies`: invalid type: "
              "string \"yes\", expected a boolean");
}

TEST_F(ConvoSessions, ResetKeepsIdentityModeVoiceAndSwitchAndEmptiesTheRest) {
    // The fields that reset touches are first given values other than their defaults. Otherwise a
    // kept value and a restored default would look the same, as with speak_replies, which starts
    // as true.
    const auto id = prepare("settings_coach", {{"voiceId", "NATF1"}, {"context", "old"}});
    ASSERT_EQ(call("convo_update_speak_replies", {{"sessionId", id}, {"enabled", false}}),
              json(nullptr));
    ASSERT_TRUE(controller_->add_context_item(id, "a", "text", "body").has_value());
    (void)controller_->with_session(id, [](ConvoSessionState& session) {
        // Written straight into the session, because a transcript entry and a suggestion would
        // otherwise take a turn with a provider.
        session.transcript.push_back({.id = "t", .role = "user", .text = "hi"});
        session.suggested_actions.push_back({"open_setting", "Open general", "general"});
    });
    const auto reset = call("convo_reset_session", {{"sessionId", id}});
    EXPECT_EQ(reset["session_id"], id);
    EXPECT_EQ(reset["mode"], "settings_coach");
    EXPECT_EQ(reset["voice_id"], "NATF1");
    EXPECT_EQ(reset["speak_replies"], false);
    EXPECT_EQ(reset["context_description"], "");
    EXPECT_EQ(reset["transcript"], json::array());
    EXPECT_EQ(reset["context_items"], json::array());
    EXPECT_EQ(reset["suggested_actions"], json::array());
    // Reading the session again shows that the reset was stored and not just returned.
    EXPECT_EQ(call("convo_get_session", {{"sessionId", id}}), reset);
}

TEST_F(ConvoSessions, UnknownIdsAreRefusedAndChangeNothing) {
    const auto id = prepare("selection", {{"context", "kept"}});
    const auto before = call("convo_get_session", {{"sessionId", id}});
    // The made-up id contains the real one, and the last case drops the final character of a
    // 36-character id. A lookup by partial match would wrongly find the session in either case.
    const std::string unknown = "Nope-" + id;
    const std::pair<std::string_view, json> calls[] = {
        {"convo_get_session", {{"sessionId", unknown}}},
        {"convo_reset_session", {{"sessionId", unknown}}},
        {"convo_update_speak_replies", {{"sessionId", unknown}, {"enabled", false}}},
        {"convo_send_text_turn", {{"sessionId", unknown}, {"text", "hi"}, {"context", "new"}}},
        {"convo_get_session", {{"sessionId", id.substr(0, 35)}}},
    };
    for (const auto& [name, args] : calls) {
        EXPECT_EQ(error_of(name, args),
                  "Session " + args["sessionId"].get<std::string>() + " not found")
            << name;
    }
    // None of the refused calls may reach the existing session, including the text turn, which
    // carried a message and a new context.
    EXPECT_EQ(call("convo_get_session", {{"sessionId", id}}), before);
}

TEST_F(ConvoSessions, ATurnResponseWithoutUserTextOrAudioWritesNulls) {
    // The user text and audio are left unset here. They must appear as null and not be left out,
    // while the list of actions is written as an empty array.
    const ConvoTurnResponse response{.assistant_text = "ok", .session_id = "s"};
    EXPECT_EQ(to_json(response).dump(),
              R"({"user_text":null,"assistant_text":"ok","audio_base64":null,"session_id":"s",)"
              R"("suggested_actions":[]})");
}

}  // namespace
}  // namespace wim_dax::convo::test
