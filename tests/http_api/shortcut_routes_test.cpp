/*
 * Runs the shortcut settings routes over a real test server and checks both the HTTP reply and the
 * effect behind it. A request goes from the server through FixtureBindings into the shortcut
 * functions, which work on the fixture's application. The tests then read the result back from the
 * fixture's settings and from the shortcuts its shell holds. The fixture selects the shell
 * keyboard, registers the application state and resumes two bindings before the server starts, so
 * each test begins with those two registered.
 */
#include "http_api/shortcut_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../shortcut/shortcut_fixture.h"
#include "api_test_server.h"
#include "http_api/shortcut_bindings.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"

namespace wim_dax::http_api {
namespace {

using platform::keyboard::ShortcutState;

// The operations of the settings window over the fixture's shortcuts.
class FixtureBindings final : public ShortcutBindings {
public:
    explicit FixtureBindings(shortcut::AppHandle& app) : app_(app) {}
    std::expected<shortcut::BindingResponse, std::string> change_binding(
        const std::string& id, const std::string& binding) override {
        return shortcut::change_binding(app_, id, binding);
    }
    std::expected<shortcut::BindingResponse, std::string> reset_binding(
        const std::string& id) override {
        return shortcut::reset_binding(app_, id);
    }

private:
    // Held by reference, so the fixture that owns the app has to outlive this object.
    shortcut::AppHandle& app_;
};

struct ShortcutRoutes : ::testing::Test {
    ShortcutRoutes() {
        fixture.change_settings([](settings::AppSettings& s) {
            settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
        });
        fixture.register_application_state();
        // Only these two are resumed; "cancel" is left out, and a later test relies on it not
        // being held by the shell.
        for (const std::string id : {"transcribe", "toggle_command_menu"}) {
            EXPECT_TRUE(shortcut::resume_binding(fixture.app(), id));
        }
        api.serve_with(RouteState(api.loopback, {}, {}, {.shortcuts = bindings}));
    }

    std::string stored_binding(const std::string& id) {
        // Uses at() so that a mistyped id fails the test instead of reading as an empty binding.
        return settings::field::bindings(fixture.settings()).at(id).current_binding;
    }
    test::Reply change(const std::string& body) {
        return api.call("POST", "/v1/settings/shortcut", body);
    }

    // Declared first because bindings takes a reference to its app, and members are destroyed in
    // reverse order.
    shortcut::test::ShortcutApp fixture;
    std::shared_ptr<FixtureBindings> bindings = std::make_shared<FixtureBindings>(fixture.app());
    test::ApiTestServer api;
};

TEST_F(ShortcutRoutes, AMissingOrBlankBindingIsRequired) {
    // Absent, null, empty and blank all get the same 400, so the binding is optional when the body
    // is parsed and required only after trimming.
    for (const char* body :
         {R"({"id":"transcribe"})", R"({"id":"transcribe","binding":null})",
          R"({"id":"transcribe","binding":""})", R"({"id":"transcribe","binding":"   "})"}) {
        const auto reply = change(body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.body, R"({"error":"binding is required."})") << body;
    }
    EXPECT_EQ(stored_binding("transcribe"), "ctrl+alt+space");
    // The id, by contrast, is part of the body's required shape: without it parsing fails with
    // 422.
    EXPECT_EQ(change(R"({"binding":"ctrl+k"})").status, 422);
    // This body lacks an id too, yet the answer is 415 and not 422: the content type is judged
    // before the body is parsed.
    EXPECT_EQ(test::send("POST", api.url("/v1/settings/shortcut"),
                         {{"x-wim-dax-api-token", api.token()}}, R"({"binding":"x"})")
                  .status,
              415);
    EXPECT_EQ(
        test::send("POST", api.url("/v1/settings/shortcut"), {{"Content-Type", "application/json"}},
                   R"({"id":"transcribe","binding":"ctrl+k"})")
            .status,
        401);
}

TEST_F(ShortcutRoutes, APaddedBindingIsAppliedTrimmedAndResetPutsTheDefaultBack) {
    auto reply = change(R"({"id":"transcribe","binding":"  ctrl+shift+d "})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(
        reply.body,
        R"({"success":true,"binding":{"id":"transcribe","name":"Transcribe",)"
        R"("description":"Converts your speech into text.","default_binding":"ctrl+alt+space",)"
        R"("current_binding":"ctrl+shift+d"},"error":null})");
    // The reply alone would not prove the change, so the stored value and the shell's registration
    // are checked as well.
    EXPECT_EQ(stored_binding("transcribe"), "ctrl+shift+d");
    EXPECT_TRUE(fixture.shell_holds("ctrl+shift+d"));

    reply = api.call("POST", "/v1/settings/shortcut/reset",
                     R"({"id":"transcribe","binding":"ctrl+alt+q"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(nlohmann::json::parse(reply.body)["binding"]["current_binding"], "ctrl+alt+space")
        << "the body's binding is ignored";
    EXPECT_EQ(stored_binding("transcribe"), "ctrl+alt+space");
    EXPECT_TRUE(fixture.shell_holds("ctrl+alt+space"));
}

// Bindings are trimmed but ids are not, so "transcribe " with its trailing blank matches nothing.
// The two routes report this differently: a change answers 200 with success false, a reset answers
// 400 with a bare error.
TEST_F(ShortcutRoutes, TheIdIsLookedUpAsSent) {
    auto reply = change(R"({"id":"transcribe ","binding":"ctrl+k"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"success":false,"binding":null,)"
                          R"("error":"Binding with id 'transcribe ' not found in defaults"})");
    reply = api.call("POST", "/v1/settings/shortcut/reset", R"({"id":"transcribe "})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"Shortcut binding 'transcribe ' was not found"})");
}

TEST_F(ShortcutRoutes, RefusalsOfTheBackEndArePassedOn) {
    // A name that cannot be parsed is a 400, while the clash below, with the combination the
    // constructor registered for "transcribe", is a 200 with success false. Clients have to look
    // at both the status and the success field.
    auto reply = change(R"({"id":"transcribe","binding":"ctrl+xyz"})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body,
              R"({"error":"Failed to parse shortcut 'ctrl+xyz': 'xyz' is not the name of a key"})");
    reply = change(R"({"id":"toggle_command_menu","binding":"ctrl+alt+space"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              R"({"success":false,"binding":null,"error":"Failed to register shortcut: )"
              R"(Shortcut 'ctrl+alt+space' is already in use"})");
    // The failed registration must leave the previous binding stored.
    EXPECT_EQ(stored_binding("toggle_command_menu"), "ctrl+alt+shift+k");

    reply = change(R"({"id":"cancel","binding":"option+escape"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(nlohmann::json::parse(reply.body)["success"], true);
    EXPECT_EQ(stored_binding("cancel"), "option+escape");
    EXPECT_FALSE(fixture.shell_holds("option+escape")) << "registered only while recording";
}

TEST_F(ShortcutRoutes, WithoutTheShortcutsTheRouteSaysSo) {
    // Drops the test's own reference while the server keeps running. The 503 shows that the route
    // state does not keep the bindings alive by itself.
    bindings.reset();
    const auto reply = change(R"({"id":"transcribe","binding":"ctrl+k"})");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"The shortcuts are unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
