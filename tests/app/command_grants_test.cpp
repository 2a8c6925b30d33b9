/*
 * Checks which window may call which command, first in the authority that is compiled into the
 * application's context and then through the bridge of a running application. The grant table maps
 * a command's key to a list of grants, each with its window patterns, and the helpers reduce it to
 * counts, labels and names that can be compared with the router's rows, the permission manifests
 * and the binding catalogue. The bridge tests start the application first, because the loopback
 * grants depend on the origin of its asset server. Other tests cover the context itself: its
 * pages, icon, build thread and the ways it fails.
 */
#include <pthread.h>

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "app/generated_context.h"
#include "app/loopback_capability.h"
#include "app/ui_catalogue/collect_ui_bindings.h"
#include "command_frame/router/command_rows.h"
#include "headless_bridge.h"
#include "manifest/app_manifest.h"
#include "manifest/permission_manifests.h"
#include "platform/threads/thread.h"
#include "ui/asset_table.h"

namespace wim_dax::app {
namespace {

// The order matters: the key counts in EachWindowHasItsKeysAndTheKeysTheirGrantForms are matched
// to these labels by index.
constexpr const char* kLabels[] = {"main", "detail-view", "model-hub-view", "recording_overlay"};

// Returns the table by value, so it outlives the context made here. The check is an EXPECT because
// the ASSERT macros cannot be used in a function that returns a value.
shell::GrantTable compiled_table() {
    auto context = generated_context();
    EXPECT_TRUE(context) << context.error();
    return context->authority->table();
}

// Counts keys and not grants: a key that reaches the label through two grants, as
// "plugin:fs|read_file" does for "main", adds one. Labels are tested with the pattern's own
// matching, not by comparing text.
std::size_t keys_for(const shell::GrantMap& map, std::string_view label) {
    return std::ranges::count_if(map, [&](const auto& entry) {
        return std::ranges::any_of(entry.second, [&](const shell::CommandGrant& grant) {
            return std::ranges::any_of(grant.windows,
                                       [&](const auto& pattern) { return pattern.matches(label); });
        });
    });
}

// Keeps the patterns as written and in the grant's order, so comparisons with the lists below
// depend on that order too.
std::vector<std::string> labels_of(const shell::CommandGrant& grant) {
    std::vector<std::string> labels;
    for (const auto& pattern : grant.windows) {
        labels.push_back(pattern.text());
    }
    return labels;
}

using Labels = std::vector<std::string>;
// These are compared element by element with a grant's patterns, so the labels must stand in the
// order the table holds them.
const Labels kThreeWindows{"detail-view", "main", "model-hub-view"};
const Labels kOverlay{"recording_overlay"};

// The prefix divides the table in two: "plugin:store|get" belongs to a plugin, while "tts_speak"
// is one of the application's own commands.
bool is_plugin_key(std::string_view key) {
    return key.starts_with("plugin:");
}

// A set hides a name that stands in two rows; TheApplicationCommandsAreTheRoutersAndTheCatalogues
// compares sizes to catch that.
std::set<std::string> routed_commands() {
    std::set<std::string> routed;
    for (const auto& row : command_frame::router::command_rows()) {
        routed.emplace(row.name);
    }
    return routed;
}

// The plugins' keys alone: the application's own commands grow with the router's table, which
// the tests compare against instead of a count.
shell::GrantMap plugin_grants(const shell::GrantMap& map) {
    shell::GrantMap plugins;
    for (const auto& entry : map) {
        if (is_plugin_key(entry.first)) {
            plugins.insert(entry);
        }
    }
    return plugins;
}

TEST(AppContext, TheCompiledAuthorityGrantsThePluginsAndEveryRoutedCommandWithItsScopes) {
    const auto context = generated_context();
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->authority->manifest_names(), (std::vector<std::string>{"__app-acl__",
                                                                              "autostart",
                                                                              "clipboard-manager",
                                                                              "core",
                                                                              "core:app",
                                                                              "core:event",
                                                                              "core:image",
                                                                              "core:menu",
                                                                              "core:path",
                                                                              "core:resources",
                                                                              "core:tray",
                                                                              "core:webview",
                                                                              "core:window",
                                                                              "dialog",
                                                                              "fs",
                                                                              "global-shortcut",
                                                                              "log",
                                                                              "macos-permissions",
                                                                              "opener",
                                                                              "os",
                                                                              "process",
                                                                              "store",
                                                                              "updater"}));
    const auto table = context->authority->table();
    const auto routed = routed_commands();
    std::set<std::string> granted_commands;
    for (const auto& [key, list] : table.allowed) {
        ASSERT_FALSE(list.empty()) << key;
        for (const auto& grant : list) {
            // The compiled grants serve local pages only. Those for the loopback origin are added
            // at run time, when its port is known.
            EXPECT_TRUE(grant.local && grant.remote_urls.empty()) << key;
        }
        if (!is_plugin_key(key)) {
            granted_commands.insert(key);
        }
    }
    // Set equality fails in both directions: for a routed command that nobody may call, and for a
    // grant whose command the router lacks.
    EXPECT_EQ(granted_commands, routed);
    const auto plugins = plugin_grants(table.allowed);
    // Three levels are counted, so a change shows where it happened. "plugin:fs|read_file", for
    // example, adds one key, two grants and six patterns, as both of its grants name three
    // windows. Widening a grant by one window changes the pattern count alone.
    std::size_t grants = 0;
    std::size_t patterns = 0;
    for (const auto& [key, list] : plugins) {
        for (const auto& grant : list) {
            patterns += grant.windows.size();
        }
        grants += list.size();
    }
    EXPECT_EQ(plugins.size(), 151u);
    EXPECT_EQ(grants, 270u);
    EXPECT_EQ(patterns, 590u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_EQ(table.capabilities,
              (std::vector<std::string>{"default", "recording-overlay", "autostart-main"}));
    ASSERT_EQ(table.global_scopes.size(), 2u);
    // The comparison is of dumped text, so the order of the entries counts as well as their
    // content; ordered_json keeps keys in the order they were inserted.
    EXPECT_EQ(nlohmann::ordered_json(table.global_scopes.at("fs").allow).dump(),
              R"([{"path":"$RESOURCE"},{"path":"$RESOURCE/**"},{"path":"$APPDATA"},)"
              R"({"path":"$APPDATA/**/*"}])");
    EXPECT_EQ(nlohmann::ordered_json(table.global_scopes.at("opener").allow).dump(),
              R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
    EXPECT_TRUE(table.global_scopes.at("fs").deny.empty());
}

TEST(AppContext, HoldsThePagesWithTheirScriptHashesAndTheThirtyTwoPixelIcon) {
    const auto context = generated_context();
    ASSERT_TRUE(context) << context.error();
    // Compares addresses: the context must point at the one embedded table, not at a copy. This
    // also rules out null before the pointer is followed below.
    ASSERT_EQ(context->pages, &ui::embedded_asset_table());
    EXPECT_FALSE(context->pages->script_hashes.empty());
    EXPECT_NE(ui::embedded_entry(*context->pages, "/index.html"), nullptr);
    const auto icon = context->window_icon_png;
    ASSERT_GT(icon.size(), 24u);
    // A PNG signature opens with a byte that is not a letter, so the name stands at offsets 1 to
    // 3.
    EXPECT_EQ(std::string(icon.begin() + 1, icon.begin() + 4), "PNG");
    // The IHDR chunk: width and height, big-endian, then 8 bits per sample of RGBA (colour type 6).
    const auto number = [&](std::size_t at) {
        // The first byte is the most significant: 00 00 00 20 gives 32.
        return icon[at] << 24 | icon[at + 1] << 16 | icon[at + 2] << 8 | icon[at + 3];
    };
    // The width stands at 16, after the 8-byte signature and the chunk's 4-byte length and 4-byte
    // type. The height follows at 20, the sample depth at 24 and the colour type at 25.
    EXPECT_EQ(number(16), 32);
    EXPECT_EQ(number(20), 32);
    EXPECT_EQ(icon[24], 8);
    EXPECT_EQ(icon[25], 6);
}

TEST(AppContext, ABadVersionTextEndsTheProcessWithStatus101NamingIt) {
    // This style starts the test program anew for each statement that should exit, instead of
    // going on in a fork, where only the calling thread would survive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto config = manifest::app_config();
    config.version = "1.0.twenty";
    // The exit happens in a child process, whose error output is matched against the pattern. The
    // pattern is a regular expression, hence the escaped dots.
    EXPECT_EXIT(create_generated_context(config), testing::ExitedWithCode(101),
                "\"1\\.0\\.twenty\" is not a semantic version");
    // Taken afresh so that the bad version is gone and only the address can end the process.
    config = manifest::app_config();
    config.development_url = "localhost";
    EXPECT_EXIT(create_generated_context(config), testing::ExitedWithCode(101),
                "the development address \"localhost\" does not parse");
}

TEST(AppContext, ItIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    std::string name;
    // The callback writes to this test's locals, which are read right after the call, so the test
    // relies on on_context_thread returning only when the callback has finished.
    on_context_thread([&] {
        pthread_attr_t attributes;
        // Reads the attributes the running thread really has. A failure here leaves only the
        // lambda, but `stack` then stays 0 and the size check below fails as well.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        name = threads::current_thread_name();
    });
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_EQ(name, kContextThreadName);
}

TEST(CommandGrants, EachWindowHasItsKeysAndTheKeysTheirGrantForms) {
    const auto table = compiled_table();
    const auto plugins = plugin_grants(table.allowed);
    // In the order of kLabels. "main" reaches all 151 plugin keys counted in the compiled table,
    // the other two page windows three fewer, and the overlay 107.
    const std::size_t plugin_keys[] = {151, 148, 148, 107};
    for (std::size_t i = 0; i < std::size(kLabels); ++i) {
        EXPECT_EQ(keys_for(plugins, kLabels[i]), plugin_keys[i]) << kLabels[i];
    }
    // Every routed command is granted to the three page windows, and the overlay's few to it too.
    const auto manifests = manifest::permission_manifests();
    // The overlay's commands are read from the permission manifest and not from the grant table,
    // so the table is checked against its source. The reference points into `manifests`, which
    // must stay alive while it is used.
    const auto& overlay_list = manifests.at(shell::kAppManifestName)
                                   .permissions.at(std::string(manifest::kRecordingOverlayCommands))
                                   .commands_allow;
    const std::set<std::string> overlay(overlay_list.begin(), overlay_list.end());
    EXPECT_EQ(overlay, (std::set<std::string>{"get_app_settings", "get_screen_context_diagnostics",
                                              "show_detail_view", "cancel_operation",
                                              "get_binding_clashes"}));
    for (const auto& command : routed_commands()) {
        std::vector<Labels> grants;
        for (const auto& grant : table.allowed.at(command)) {
            grants.push_back(labels_of(grant));
        }
        // The order of the grants is part of the expectation: the one for the page windows comes
        // first, then the overlay's. "cancel_operation" therefore has two grants and "tts_speak"
        // one.
        const std::vector<Labels> expected = overlay.contains(command)
                                                 ? std::vector<Labels>{kThreeWindows, kOverlay}
                                                 : std::vector<Labels>{kThreeWindows};
        EXPECT_EQ(grants, expected) << command;
    }
    // A label list given twice, as for "plugin:fs|read_file", means that two grants name the same
    // windows; they stay separate in the table and are not merged.
    const struct {
        const char* key;
        std::vector<Labels> grants;
    } cases[] = {
        {"plugin:window|start_dragging", {kThreeWindows, kOverlay}},
        {"plugin:autostart|enable", {{"main"}}},
        {"tts_speak", {kThreeWindows}},
        {"cancel_operation", {kThreeWindows, kOverlay}},
        {"show_detail_view", {kThreeWindows, kOverlay}},
        {"plugin:fs|read_file", {kThreeWindows, kThreeWindows}},
        {"plugin:process|restart", {kThreeWindows, kThreeWindows}},
        {"plugin:store|get", {kThreeWindows, kOverlay}},
        {"plugin:dialog|open", {kThreeWindows}},
    };
    for (const auto& c : cases) {
        std::vector<Labels> grants;
        for (const auto& grant : table.allowed.at(c.key)) {
            grants.push_back(labels_of(grant));
        }
        EXPECT_EQ(grants, c.grants) << c.key;
    }
    // These have no entry in the table at all, so they are granted to no window, "main" included.
    for (const char* absent : {"plugin:os|locale", "plugin:clipboard-manager|read_text",
                               "plugin:log|log", "plugin:autostart|disable_all"}) {
        EXPECT_FALSE(table.allowed.contains(absent)) << absent;
    }
}

TEST(CommandGrants, TheApplicationCommandsAreTheRoutersAndTheCatalogues) {
    const auto manifests = manifest::permission_manifests();
    const auto& app_commands =
        manifests.at(shell::kAppManifestName).permissions.at("app-commands").commands_allow;
    const std::set<std::string> granted(app_commands.begin(), app_commands.end());
    // With the equality to `routed` below, this shows that the router's names are distinct. Three
    // rows that share one name between two of them would give a set of two against a count of
    // three.
    EXPECT_EQ(granted.size(), command_frame::router::command_rows().size()) << "no name twice";
    const auto routed = routed_commands();
    bindings::TypeRegistry types;
    std::set<std::string> described;
    for (const auto& command : app::ui_catalogue::collect_ui_bindings(types)) {
        described.insert(command.name);
    }
    EXPECT_EQ(granted, routed);
    // Together with the line above, this ties three lists to one another, so a new command has to
    // be added to the permission, the router and the catalogue alike.
    EXPECT_EQ(granted, described);
    EXPECT_TRUE(
        std::ranges::none_of(granted, [](const auto& n) { return n.starts_with("plugin:"); }));
}

// The running application: the loopback grants for its asset server, through the bridge.
class CommandGrantsBridge : public test::HeadlessBridge {
protected:
    // Starts the application before each test body, which can then ask for the origin and the
    // authority at once. If this fails fatally, gtest skips the body.
    void SetUp() override { start(); }

    // Has no slash at its end; a test that needs a page address adds one.
    std::string origin() const { return app_->try_state<AssetServerOrigin>()->value; }

    // Sends one message through the bridge as if from the given window and page, and waits for the
    // reply. The callback refers to the promise in this frame, so the function must not return
    // before the reply has come; get() blocks until then.
    nlohmann::ordered_json call_from(const std::string& window, const std::string& page,
                                     const std::string& command,
                                     nlohmann::json args = nlohmann::json::object()) {
        std::promise<nlohmann::ordered_json> answered;
        auto answer = answered.get_future();
        bridge_(
            {.window = window,
             .page_url = page,
             .page_trusted = true,
             .message = {{"cmd", command}, {"args", std::move(args)}}},
            [&answered](nlohmann::ordered_json reply) { answered.set_value(std::move(reply)); });
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return answer.get();
    }
};

TEST_F(CommandGrantsBridge, ALoopbackPageCallsWhatItsWindowMayAndIsRefusedTheRest) {
    const auto page = origin() + "/";
    const auto refused = [](const std::string& key) {
        return "Command " + key + " not allowed by ACL";
    };
    // Each row varies the window, the page or the command. The page on port 1 has the right host
    // but another origin, and "settings" is a window that no grant covers. "main" may not call the
    // autostart plugin from a loopback page, yet may use the application's own command for the
    // same setting.
    const struct {
        const char* window;
        std::string page;
        const char* command;
        std::string error;  // empty: answered ok
        nlohmann::json args = nlohmann::json::object();
    } cases[] = {
        {"recording_overlay", page, "tts_speak", refused("tts_speak")},
        {"recording_overlay", page, "get_app_settings", ""},
        {"main", page, "plugin:autostart|enable", refused("plugin:autostart|enable")},
        {"main", page, "plugin:autostart|is_enabled", refused("plugin:autostart|is_enabled")},
        {"main", page, "change_autostart_setting", "", {{"enabled", false}}},
        {"main", "http://127.0.0.1:1/", "get_app_settings", refused("get_app_settings")},
        {"main", page, "plugin:os|locale", refused("plugin:os|locale")},
        {"settings", page, "get_app_settings", refused("get_app_settings")},
        {"recording_overlay", page, "plugin:dialog|open", refused("plugin:dialog|open")},
        // Admitted, then the router knows no such command yet.
        {"recording_overlay", page, "plugin:store|get", "Command plugin:store|get not found"},
        // Admitted and run: without a display the dialogs answer why none opens.
        {"model-hub-view", page, "plugin:dialog|open", "no display is available."},
        {"model-hub-view", page, "plugin:app|version", ""},
    };
    for (const auto& c : cases) {
        const auto answer = call_from(c.window, c.page, c.command, c.args);
        // A reply without an "error" field reads as the empty string, which is how the rows mark
        // success. The status is checked as well, so neither field can disagree with the other.
        EXPECT_EQ(answer.value("error", ""), c.error) << c.window << " " << c.command;
        EXPECT_EQ(answer["status"], c.error.empty() ? "ok" : "error") << answer.dump();
    }
    // What each window's loopback page may call: what the window itself is granted, without
    // autostart, not even for "main".
    const auto table = app_->authority().table();
    // The expected side is built from a newly compiled table and not from the running authority,
    // so it holds none of the loopback grants that are being tested.
    shell::GrantMap without_autostart;
    for (const auto& entry : compiled_table().allowed) {
        if (!entry.first.starts_with("plugin:autostart|")) {
            without_autostart.insert(entry);
        }
    }
    for (const auto* label : kLabels) {
        // Asks the running authority about each key it knows, for this window and the asset
        // server's origin, and counts those it admits.
        const auto admitted = std::ranges::count_if(table.allowed, [&](const auto& entry) {
            return app_->authority().allows(entry.first, label, origin());
        });
        EXPECT_EQ(static_cast<std::size_t>(admitted), keys_for(without_autostart, label)) << label;
        // Keeps the equality above from holding with nearly nothing on both sides. The overlay
        // comes closest to the limit: 107 plugin keys and five commands in the compiled table.
        EXPECT_GT(admitted, 100) << label;
    }
}

TEST_F(CommandGrantsBridge, TheLoopbackGrantIsLoggedOnceAndCannotBeRepeated) {
    EXPECT_EQ(logs_.count(log::Level::Info, "Granted loopback IPC capabilities for " + origin()),
              1u);
    // The loopback capabilities come after the compiled ones and carry their names with a suffix.
    // "autostart-main" has no such counterpart, which is why autostart is refused to loopback
    // pages.
    EXPECT_EQ(app_->authority().table().capabilities,
              (std::vector<std::string>{"default", "recording-overlay", "autostart-main",
                                        "default-loopback", "recording-overlay-loopback"}));
    // Repeats the grant with the same documents and origin. It must fail at the first name already
    // taken, and the error names that capability along with the origin.
    const auto again =
        grant_loopback_capability(app_->authority(), manifest::capability_documents(), origin());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "failed to grant loopback IPC capability for " + origin() +
                                 ": a capability named default-loopback is already granted");
}

// The rows follow a document through the steps of a grant: JSON that does not parse, a value that
// is no object, an identifier that is no string, windows that are no list, and last a permission
// that no manifest knows. Only this last text carries the origin.
TEST(CommandGrants, EachLoopbackFailureHasItsText) {
    const std::string origin = "http://127.0.0.1:1";
    const struct {
        const char* document;
        std::string error;  // its start
    } cases[] = {
        {"{", "static capability file is not valid JSON: "},
        {"[1]", "static capability file is not a JSON object"},
        {R"({"identifier": 7})", "static capability file has no string identifier"},
        {R"({"identifier": "x", "windows": "main"})",
         "loopback capability does not parse: `windows` is not a list"},
        {R"({"identifier": "x", "windows": ["main"], "permissions": ["nope:x"]})",
         "failed to grant loopback IPC capability for " + origin +
             ": permission nope:x names no manifest"},
    };
    for (const auto& c : cases) {
        // Each row gets its own context, so nothing that one attempt leaves in the authority can
        // affect the next.
        auto context = generated_context();
        ASSERT_TRUE(context);
        const std::string_view documents[] = {c.document};
        const auto granted = grant_loopback_capability(*context->authority, documents, origin);
        ASSERT_FALSE(granted) << c.document;
        // Only the start is compared, because the first message goes on with further detail after
        // its colon.
        EXPECT_TRUE(granted.error().starts_with(c.error)) << granted.error();
    }
}

}  // namespace
}  // namespace wim_dax::app
