#include "platform/shell/command_authority.h"

#include <gtest/gtest.h>

#include "platform/shell/bridge_request.h"
#include "platform/shell/event_hub.h"
#include "support/event_recorder.h"

namespace wim_dax::shell {
namespace {

constexpr const char* kOrigin = "http://127.0.0.1:47641";

bool admits(std::string_view set, std::string_view command) {
    return set == "app-commands" || (set == "overlay-commands" && command == "cancel_operation");
}

void grant(CommandAuthority& authority) {
    for (const char* text : {
             R"({"identifier": "main-loopback", "windows": ["main"], "local": false,
                 "permissions": ["core:default", "app-commands", {"identifier": "fs:scope"}],
                 "remote": {"urls": ["http://127.0.0.1:47641"]}})",
             R"({"identifier": "overlay-loopback", "windows": ["recording_overlay"],
                 "local": false, "permissions": ["overlay-commands"],
                 "remote": {"urls": ["http://127.0.0.1:47641"]}})",
             R"({"identifier": "local-only", "windows": ["detail-view"],
                 "permissions": ["app-commands"]})",
         }) {
        auto capability = parse_capability(text);
        EXPECT_TRUE(capability) << capability.error();
        EXPECT_TRUE(authority.add(std::move(*capability)));
    }
}

TEST(CommandAuthority, AdmitsACommandOnlyForItsWindowsOriginAndPermissions) {
    CommandAuthority authority(admits);
    grant(authority);
    const struct {
        const char* command;
        const char* window;
        const char* origin;
        bool allowed;
    } cases[] = {
        {"get_app_settings", "main", kOrigin, true},
        {"get_app_settings", "main", "http://127.0.0.1:47635", false},
        {"get_app_settings", "main", "http://localhost:47641", false},
        {"cancel_operation", "recording_overlay", kOrigin, true},
        {"get_app_settings", "recording_overlay", kOrigin, false},
        {"get_app_settings", "detail-view", kOrigin, false},
        {"get_app_settings", "model-hub-view", kOrigin, false},
        {"get_app_settings", "main", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authority.allows(c.command, c.window, c.origin), c.allowed)
            << c.command << " in " << c.window << " from " << c.origin;
    }
}

TEST(CommandAuthority, RefusesMalformedCapabilitiesAndReplacesRegrantedOnes) {
    for (const char* text :
         {"[]", R"({"windows": []})", R"({"identifier": "x", "windows": "main"})",
          R"({"identifier": "x", "local": "no"})", "{"}) {
        EXPECT_FALSE(parse_capability(text)) << text;
    }
    CommandAuthority authority(admits);
    grant(authority);
    ASSERT_TRUE(authority.add({.identifier = "main-loopback",
                               .windows = {"main"},
                               .permissions = {"app-commands"},
                               .local = false,
                               .remote_urls = {"http://127.0.0.1:47653"}}));
    EXPECT_FALSE(authority.allows("get_app_settings", "main", kOrigin)) << "the old origin is gone";
    EXPECT_TRUE(authority.allows("get_app_settings", "main", "http://127.0.0.1:47653"));
    const auto unnamed = authority.add({});
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), "a capability needs a name");
}

TEST(CommandAuthority, TheBridgeAdmitsOnlyTrustedPagesOfGrantedWindows) {
    CommandAuthority authority(admits);
    grant(authority);
    const struct {
        const char* name;
        BridgeRequest request;
        std::string refusal;  // empty: admitted
    } cases[] = {
        {"granted",
         {"main", "http://127.0.0.1:47641/index.html", true, {{"cmd", "get_app_settings"}}},
         ""},
        {"untrusted page",
         {"main", "http://127.0.0.1:47641/", false, {{"cmd", "get_app_settings"}}},
         "Command get_app_settings was refused: the page in window 'main' was not served by Wim "
         "Dax."},
        {"other window",
         {"detail-view", "http://127.0.0.1:47641/", true, {{"cmd", "get_app_settings"}}},
         "Command get_app_settings not allowed by ACL"},
        {"no name",
         {"main", "http://127.0.0.1:47641/", true, {{"args", nlohmann::json::object()}}},
         "The command call is malformed: it needs a command name in `cmd`."},
        {"arguments not an object",
         {"main", "http://127.0.0.1:47641/", true, {{"cmd", "x"}, {"args", 3}}},
         "The call of x is malformed: its `args` must be an object."},
    };
    for (const auto& c : cases) {
        const auto admitted = admit_bridge_request(authority, c.request);
        EXPECT_EQ(admitted ? std::string() : admitted.error(), c.refusal) << c.name;
    }
    EXPECT_EQ(bridge_answer(std::unexpected(std::string("No."))).dump(),
              R"({"status":"error","error":"No."})");
    EXPECT_EQ(bridge_answer(nlohmann::ordered_json{{"b", 1}, {"a", 2}}).dump(),
              R"({"status":"ok","data":{"b":1,"a":2}})");
}

TEST(EventHub, ListenersHearTheirEventBeforeTheWindows) {
    auto windows = std::make_shared<test::EventRecorder>();
    EventHub hub(windows);
    std::vector<std::string> heard;
    hub.listen("settings-changed", [&](const nlohmann::json& payload) {
        heard.push_back(payload.dump());
        EXPECT_TRUE(windows->names().empty()) << "the windows come after the listeners";
    });
    ASSERT_TRUE(hub.emit("settings-changed", nullptr));
    ASSERT_TRUE(hub.emit("model-state-changed", 1));
    EXPECT_EQ(heard, std::vector<std::string>{"null"});
    EXPECT_EQ(windows->names(),
              (std::vector<std::string>{"settings-changed", "model-state-changed"}));
}

}  // namespace
}  // namespace wim_dax::shell
