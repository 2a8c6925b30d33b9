/*
 * Checks how capabilities turn permission manifests into per-window command grants, and how a
 * bridge request is admitted against them. A fixed manifest set goes into the CommandAuthority
 * constructor, grant() adds three capabilities, and the tests then query allows(), table() and
 * admit_bridge_request() on the result. The channel test follows an admitted call further, to the
 * messages its channel hands to the sender. The last test stands apart and covers the order in
 * which an event hub reaches its listeners and its windows.
 */
#include "platform/shell/command_authority.h"

#include <gtest/gtest.h>

#include "platform/shell/bridge_request.h"
#include "platform/shell/event_hub.h"
#include "support/event_recorder.h"

namespace wim_dax::shell {
namespace {

// remote() puts this into remote_urls. The cases that change just the port or just the host name
// expect a refusal.
constexpr const char* kOrigin = "http://127.0.0.1:47641";

// Two application permissions, a plugin whose default set nests, one that denies and a scope.
PermissionManifests manifests() {
    PermissionManifests all;
    all[kAppManifestName].permissions["app-commands"] = {
        .commands_allow = {"get_app_settings", "cancel_operation"}};
    // cancel_operation is allowed here as well as by app-commands, so that one command collects
    // grants from several capabilities.
    all[kAppManifestName].permissions["overlay-commands"] = {
        .commands_allow = {"cancel_operation"}};
    auto& window = all["core:window"];
    window.permissions["allow-title"] = {.commands_allow = {"title"}};
    window.permissions["allow-start-dragging"] = {.commands_allow = {"start_dragging"}};
    // The set names a permission of its own manifest without a prefix, and the default set below
    // names this set. core:default therefore reaches start_dragging by way of core:window:default,
    // then drag, then allow-start-dragging.
    window.sets["drag"] = {{"allow-start-dragging"}};
    window.default_set = PermissionSet{{"allow-title", "drag"}};
    all["core"].default_set = PermissionSet{{"core:window:default"}};
    // The manifest declares its own scope entry; the capability that refers to it adds $APPDATA,
    // and both end up in the fs global scope.
    all["fs"].permissions["scope"] = {.scope_allow = {{{"path", "$RESOURCE"}}}};
    // Deny and allow name the same command, and main-loopback takes both, which is what the
    // read_file case relies on.
    all["fs"].permissions["deny-read"] = {.commands_deny = {"read_file"}};
    all["fs"].permissions["allow-read"] = {.commands_allow = {"read_file"}};
    return all;
}

// Builds a capability for pages from kOrigin alone, with local switched off. The vectors are taken
// by value so that they can be moved in.
Capability remote(std::string identifier, std::vector<std::string> windows,
                  std::vector<PermissionRef> permissions) {
    return {.identifier = std::move(identifier),
            .windows = std::move(windows),
            .permissions = std::move(permissions),
            .local = false,
            .remote_urls = {kOrigin}};
}

// Adds the capabilities in the order that table().capabilities is later expected to repeat.
void grant(CommandAuthority& authority) {
    // The fs:scope reference carries its own allow entry, while the plain strings convert to a
    // PermissionRef. The last entry sets neither local nor remote_urls, so it keeps the defaults
    // of Capability.
    for (const auto& capability : {
             remote("main-loopback", {"main", "view-*"},
                    {"core:default", "app-commands", "fs:allow-read", "fs:deny-read",
                     PermissionRef("fs:scope", {{{"path", "$APPDATA"}}})}),
             remote("overlay-loopback", {"recording_overlay"}, {"overlay-commands"}),
             Capability{.identifier = "local-only",
             .windows = {"detail-view"},
             .permissions = {"app-commands"}},
         }) {
        // The text after the check is evaluated only when the check fails, so error() is not read
        // from a successful result.
        const auto added = authority.add(capability);
        EXPECT_TRUE(added) << added.error();
    }
}

// Application commands are asked for by their bare name, those of core:window as
// plugin:window|title, so title alone is refused in main. The pattern view-* takes view-7 but not
// view, because the hyphen has to be there.
TEST(CommandAuthority, AdmitsAKeyOnlyForItsWindowPatternsAndRemoteOrigin) {
    CommandAuthority authority(manifests());
    grant(authority);
    const struct {
        const char* key;
        const char* window;
        const char* origin;
        bool allowed;
    } cases[] = {
        {"get_app_settings", "main", kOrigin, true},
        {"get_app_settings", "view-7", kOrigin, true},
        {"get_app_settings", "view", kOrigin, false},
        {"plugin:window|title", "main", kOrigin, true},
        {"plugin:window|start_dragging", "main", kOrigin, true},
        {"plugin:window|start_dragging", "recording_overlay", kOrigin, false},
        {"plugin:fs|read_file", "main", kOrigin, false},  // a denial wins
        {"title", "main", kOrigin, false},
        {"get_app_settings", "main", "http://127.0.0.1:47635", false},
        {"get_app_settings", "main", "http://localhost:47641", false},
        {"cancel_operation", "recording_overlay", kOrigin, true},
        {"get_app_settings", "recording_overlay", kOrigin, false},
        {"get_app_settings", "detail-view", kOrigin, false},  // local grants admit no HTTP page
        {"get_app_settings", "main", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authority.allows(c.key, c.window, c.origin), c.allowed)
            << c.key << " in " << c.window << " from " << c.origin;
    }
    const auto table = authority.table();
    EXPECT_EQ(table.capabilities,
              (std::vector<std::string>{"main-loopback", "overlay-loopback", "local-only"}));
    // The three grants are app-commands in main-loopback, overlay-commands in overlay-loopback and
    // app-commands again in local-only. The table counts the local grant although it admits no
    // page from kOrigin.
    EXPECT_EQ(table.allowed.at("cancel_operation").size(), 3u);
    // The front grant comes from main-loopback, which was added first, and its front pattern is
    // the first of main and view-*.
    EXPECT_EQ(table.allowed.at("get_app_settings").front().windows.front().text(), "main");
    // The manifest's own entry comes before the one added by the reference. Dumping to text
    // compares the entries and their order in one step.
    EXPECT_EQ(nlohmann::ordered_json(table.global_scopes.at("fs").allow).dump(),
              R"([{"path":"$RESOURCE"},{"path":"$APPDATA"}])");
}

// A capability can be refused at two stages: parse_capability() checks the shape of the JSON, and
// add() checks the names against the manifests and the capabilities already granted.
TEST(CommandAuthority, RefusesMalformedDuplicateAndUnresolvableCapabilities) {
    // In turn: no object at the top, no identifier, windows not a list, local not a boolean, a
    // number as a permission, a scope that is not a list, and text that is not complete JSON.
    for (const char* text :
         {"[]", R"({"windows": []})", R"({"identifier": "x", "windows": "main"})",
          R"({"identifier": "x", "local": "no"})", R"({"identifier": "x", "permissions": [3]})",
          R"({"identifier": "x", "permissions": [{"identifier": "a", "allow": 1}]})", "{"}) {
        EXPECT_FALSE(parse_capability(text)) << text;
    }
    // A permission may be a plain string or an object with its own allow list; both forms land in
    // the same list, in the order written.
    const auto parsed = parse_capability(
        R"({"identifier": "x", "permissions": ["a", {"identifier": "fs:scope",
            "allow": [{"path": "$APPDATA"}]}]})");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->permissions[1].identifier, "fs:scope");
    EXPECT_EQ(parsed->permissions[1].allow.size(), 1u);

    // The duplicate case needs main-loopback to be granted already.
    CommandAuthority authority(manifests());
    grant(authority);
    // The messages tell similar failures apart: clipboard has no manifest at all, core:window has
    // one but no allow-close in it, and fs has one but no default set.
    const struct {
        Capability capability;
        const char* error;
    } cases[] = {
        {remote("main-loopback", {"main"}, {"app-commands"}),
         "a capability named main-loopback is already granted"},
        {{}, "a capability needs a name"},
        {remote("a", {"main"}, {"clipboard:default"}),
         "permission clipboard:default names no manifest"},
        {remote("b", {"main"}, {"core:window:allow-close"}),
         "permission core:window:allow-close names nothing"},
        {remote("c", {"main"}, {"fs:default"}), "permission fs:default names nothing"},
        {remote("d", {"main["}, {"app-commands"}), "window pattern \"main[\" does not compile"},
    };
    for (const auto& c : cases) {
        const auto added = authority.add(c.capability);
        // An accepted capability yields an empty string, which matches none of the expected
        // errors, so a wrong success fails here without reading a missing error.
        EXPECT_EQ(added ? std::string() : added.error(), c.error);
    }
    EXPECT_TRUE(authority.allows("get_app_settings", "main", kOrigin)) << "the first grant stays";
}

// A request holds the window, the page's URL, a flag for whether the page was served by the
// application, and the JSON body. The URL with /index.html is admitted although the grant names
// just scheme, host and port.
TEST(CommandAuthority, TheBridgeAdmitsOnlyTrustedPagesOfGrantedWindows) {
    CommandAuthority authority(manifests());
    grant(authority);
    // The detail-view request passes the page check and still fails, as its window has a local
    // grant only. No manifest allows x, yet its error is about args, so the shape of a call is
    // checked before the authority is asked.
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
    // ordered_json keeps the order of insertion, so b stays ahead of a; a sorting json object on
    // the way would put a first.
    EXPECT_EQ(bridge_answer(nlohmann::ordered_json{{"b", 1}, {"a", 2}}).dump(),
              R"({"status":"ok","data":{"b":1,"a":2}})");
}

// A channel value in the body gives the admitted call a CommandChannel, which wraps each message
// with that value and a running index before it goes to the sender.
TEST(CommandChannel, ACallNamingAChannelStreamsIndexedMessagesThenOneEnd) {
    CommandAuthority authority(manifests());
    grant(authority);
    std::vector<std::string> sent;
    const platform::CommandChannel::Send sender = [&](const nlohmann::ordered_json& event) {
        sent.push_back(event.dump());
    };
    // Apart from the channel value and the sender, the call is one that is admitted, so a refusal
    // below can come only from these two.
    const auto request = [&](nlohmann::json channel, platform::CommandChannel::Send to) {
        return BridgeRequest{"main",
                             "http://127.0.0.1:47641/",
                             true,
                             {{"cmd", "get_app_settings"}, {"channel", std::move(channel)}},
                             std::move(to)};
    };
    // 1.5 is refused like the array, so a number has to be whole. The 7 fails just for want of a
    // sender, since the same 7 is admitted further down with one.
    const struct {
        const char* name;
        nlohmann::json channel;
        bool with_sender;
        std::string refusal;
    } refusals[] = {
        {"not a name or number", nlohmann::json::array(), true,
         "The call of get_app_settings is malformed: its `channel` must be a name or a number."},
        {"a fraction", 1.5, true,
         "The call of get_app_settings is malformed: its `channel` must be a name or a number."},
        {"no way back", 7, false,
         "The call of get_app_settings names a channel, but window 'main' cannot receive its "
         "messages."},
    };
    for (const auto& c : refusals) {
        // An empty std::function stands for a window that has no way to receive messages.
        const auto admitted =
            admit_bridge_request(authority, request(c.channel, c.with_sender ? sender : nullptr));
        EXPECT_EQ(admitted ? std::string() : admitted.error(), c.refusal) << c.name;
    }
    // A sender alone opens no channel. The call is admitted with a null channel, so a command must
    // test the pointer before it streams.
    const auto plain = admit_bridge_request(
        authority,
        {"main", "http://127.0.0.1:47641/", true, {{"cmd", "get_app_settings"}}, sender});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->channel, nullptr);

    const auto admitted = admit_bridge_request(authority, request(7, sender));
    ASSERT_TRUE(admitted) << admitted.error();
    ASSERT_NE(admitted->channel, nullptr);
    // The two messages take index 0 and 1, and end() sends a closing message without an index.
    // After that, send() and end() reach the sender no more, which leaves three entries in sent.
    admitted->channel->send("Started");
    admitted->channel->send({{"chunk", 10}});
    admitted->channel->end();
    admitted->channel->send("late");
    admitted->channel->end();
    EXPECT_EQ(sent, (std::vector<std::string>{R"({"channel":7,"index":0,"message":"Started"})",
                                              R"({"channel":7,"index":1,"message":{"chunk":10}})",
                                              R"({"channel":7,"end":true})"}));
}

TEST(EventHub, ListenersHearTheirEventBeforeTheWindows) {
    auto windows = std::make_shared<test::EventRecorder>();
    EventHub hub(windows);
    std::vector<std::string> heard;
    // The order shows only while the callback runs; once emit() has returned, both sides have been
    // reached and the check would prove nothing.
    hub.listen("settings-changed", [&](const nlohmann::json& payload) {
        heard.push_back(payload.dump());
        EXPECT_TRUE(windows->names().empty()) << "the windows come after the listeners";
    });
    // The null payload arrives as JSON null, which dumps as the text null. The second event has no
    // listener, so it reaches the windows but adds nothing to heard.
    ASSERT_TRUE(hub.emit("settings-changed", nullptr));
    ASSERT_TRUE(hub.emit("model-state-changed", 1));
    EXPECT_EQ(heard, std::vector<std::string>{"null"});
    EXPECT_EQ(windows->names(),
              (std::vector<std::string>{"settings-changed", "model-state-changed"}));
}

}  // namespace
}  // namespace wim_dax::shell
