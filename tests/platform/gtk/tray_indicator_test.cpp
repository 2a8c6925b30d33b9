// The tray item on a session bus of the test's own, read by a StatusNotifierWatcher of the test
// written with GDBus, as a desktop's tray host reads it.
#include <gio/gio.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gtk_test_desktop.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/shell/app.h"
#include "settings/field/show_tray_icon.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"
#include "tray/tray_controller.h"

namespace wim_dax::gtk {
namespace {

using namespace std::chrono_literals;

// Asks for the kind with a session bus, since the item and the watcher meet on that bus; the
// watcher connects to the address the desktop holds.
testing_desktop::Desktop* const g_desktop = &testing_desktop::register_desktop(true);

// GDBus checks incoming calls against this description and refuses unknown methods or wrong
// argument types itself, so on_call() can unpack its argument without checking the type.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  </interface>
</node>)";

// One menu entry as the tray host reads it from the dbusmenu layout.
struct LayoutEntry {
    // What click() sends back; it is the menu's own number for the entry, not its position in the
    // list.
    int id = 0;
    std::string label;  // "-" for a separator
    // True unless the layout says otherwise, because a dbusmenu leaves out properties that have
    // their default value.
    bool enabled = true;
    bool operator==(const LayoutEntry&) const = default;
};

// The desktop's side: owns org.kde.StatusNotifierWatcher on a connection of its own, takes
// the item's registration and reads the item back. It answers on a thread of its own, as a
// desktop's tray host runs apart: the item's creation asks it while the loop waits.
class Watcher {
public:
    // The loop is built on the context, so `context_` has to stay declared before `serving_`.
    Watcher() : context_(g_main_context_new()), serving_(g_main_loop_new(context_, FALSE)) {
        GError* error = nullptr;
        // A connection of its own and not the shared one of the process, so the bus treats the
        // watcher as a separate peer even when the item lives in this process.
        connection_ = g_dbus_connection_new_for_address_sync(
            g_desktop->bus_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        EXPECT_TRUE(connection_) << (error ? error->message : "");
        g_clear_error(&error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        // No function for setting: the properties in the description are read-only.
        static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
        // GDBus delivers an object's calls in the context that is the thread's default when the
        // object is registered. Pushing this one is what makes on_call() and on_property() run on
        // `server_`; without it they would wait for the test's loop, which is blocked while the
        // item is created.
        g_main_context_push_thread_default(context_);
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Taken off again so that replies to the watcher's own calls come back on the test's loop
        // and not on the serving thread.
        g_main_context_pop_thread_default(context_);
        // The registration holds its own reference to the interface, so the parsed description can
        // go.
        g_dbus_node_info_unref(node);
        // Started once the object is registered. It captures the loop and not the watcher.
        server_ = std::thread([loop = serving_] { g_main_loop_run(loop); });
        // The name is asked for last, so whoever sees it appear finds the object there and a
        // thread answering.
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        EXPECT_TRUE(owned);
        if (owned) {
            g_variant_unref(owned);
        }
    }
    ~Watcher() {
        // Closing comes first, so no new calls come in. The thread is joined before the loop and
        // the context are released, because it uses both until it ends.
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_main_loop_quit(serving_);
        server_.join();
        g_object_unref(connection_);
        g_main_loop_unref(serving_);
        g_main_context_unref(context_);
    }

    // The bus name of the first registered item; empty while none registered.
    std::string item() const {
        // The serving thread writes the name while the test's thread polls it, so it is read under
        // the lock and returned as a copy.
        std::lock_guard lock(mutex_);
        return item_;
    }

    // Calls the item and hands the reply (or null) to `done`; the item may live in this process,
    // so the call never blocks the loop.
    void call(const std::string& path, const char* interface, const char* method,
              GVariant* arguments, std::function<void(GVariant*)> done) {
        using Done = std::function<void(GVariant*)>;
        // The reply arrives in the default context of the calling thread, so `done` runs on the
        // test's loop. The call takes over `arguments` when they are freshly built, and it gives
        // up after 5000 ms.
        g_dbus_connection_call(
            connection_, item().c_str(), path.c_str(), interface, method, arguments, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The C callback carries a single pointer, so the function travels on the heap;
                // this takes it back and frees it on success and on failure alike.
                std::unique_ptr<Done> done(static_cast<Done*>(data));
                // The error is not asked for; a failed call shows as a null reply.
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                (*done)(reply);
                // Released right after `done`, so a callback has to copy what it wants to keep, as
                // entries() and property() do.
                if (reply) {
                    g_variant_unref(reply);
                }
            },
            new Done(std::move(done)));
    }

    // A property of the item, as text.
    void property(const char* name, std::function<void(std::string)> done) {
        // Needs a registered item: until then both the bus name and the path are empty.
        // layout_of() checks for that first.
        call(item_path(), "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), [done](GVariant* reply) {
                 // A failed read looks the same as an empty value. The callers that poll just ask
                 // again.
                 if (!reply) {
                     done("");
                     return;
                 }
                 GVariant* boxed = nullptr;
                 g_variant_get(reply, "(v)", &boxed);
                 // Works for an object path as well as for a string, so the same method reads both
                 // Menu and Status.
                 const char* text = g_variant_get_string(boxed, nullptr);
                 done(text ? text : "");
                 g_variant_unref(boxed);
             });
    }

    // The top level of the item's menu.
    void layout(std::function<void(std::vector<LayoutEntry>)> done) {
        // Two round trips: the item's Menu property says where the menu object is, and that object
        // is then asked for its layout. The path is read anew each time and not kept.
        property("Menu", [this, done](std::string menu) {
            call(menu, "com.canonical.dbusmenu", "GetLayout",
                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                 [done](GVariant* reply) {
                     // A failed call gives an empty list, which a poll for a certain number of
                     // entries takes as "not yet".
                     done(reply ? entries(reply) : std::vector<LayoutEntry>{});
                 });
        });
    }

    // Clicks the entry as a tray host does.
    void click(int id) {
        // The reply is ignored. Whether the click did anything has to be seen from its effect,
        // such as an event of the app.
        property("Menu", [this, id](std::string menu) {
            call(menu, "com.canonical.dbusmenu", "Event",
                 g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
                 [](GVariant*) {});
        });
    }

private:
    // Borrows the reply and returns copies, so the result stays valid after call() has released
    // the reply.
    static std::vector<LayoutEntry> entries(GVariant* reply) {
        std::vector<LayoutEntry> out;
        guint revision = 0;
        GVariant* root = nullptr;
        // The root is a triple of id, properties and children, and the menu's top level is its
        // third part, index 2. The @ hands the triple over as a value with its own reference,
        // released at the end.
        g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            // Each child comes wrapped in a variant and has to be unwrapped before its parts can
            // be read.
            GVariant* child = g_variant_get_variant(boxed);
            LayoutEntry entry;
            GVariant* props = nullptr;
            g_variant_get_child(child, 0, "i", &entry.id);
            props = g_variant_get_child_value(child, 1);
            const char* text = nullptr;
            // The text points into `props`, so it is copied into the entry before `props` is
            // released. The type is looked at first, so a separator becomes "-" even if it also
            // has a label.
            if (g_variant_lookup(props, "type", "&s", &text) &&
                std::string_view(text) == "separator") {
                entry.label = "-";
            } else if (g_variant_lookup(props, "label", "&s", &text)) {
                entry.label = text;
            }
            // GLib writes a gboolean, which is as wide as an int, so the address of the entry's
            // bool could not be passed here. When the lookup finds nothing, the entry keeps its
            // default of true.
            gboolean enabled = TRUE;
            if (g_variant_lookup(props, "enabled", "b", &enabled)) {
                entry.enabled = enabled;
            }
            out.push_back(entry);
            g_variant_unref(props);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        return out;
    }

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
        // Runs on the serving thread, hence the lock around the fields that the test reads.
        auto* self = static_cast<Watcher*>(data);
        std::lock_guard lock(self->mutex_);
        // The first registration wins; a later one is answered but does not replace the item under
        // test.
        if (std::string_view(method) == "RegisterStatusNotifierItem" && self->item_.empty()) {
            const char* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            // The sender's name on the bus, which is where call() sends its requests.
            self->item_ = sender;
            // The argument may be an object path or a bus name. "/org/example/item" is kept as the
            // path, while "org.example.Item" leaves the usual "/StatusNotifierItem".
            self->item_path_ = service && service[0] == '/' ? service : "/StatusNotifierItem";
        }
        // Sent for both methods, also when nothing was stored: neither returns a value, but a
        // caller without an answer would wait until its call timed out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer) {
        // Answered with true although no host has to register, because the watcher reads the item
        // itself.
        if (std::string_view(name) == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
        }
        if (std::string_view(name) == "ProtocolVersion") {
            return g_variant_new_int32(0);
        }
        // The list of items is the one property left, and it stays empty even after a
        // registration; the tests use item() for that.
        return g_variant_new_strv(nullptr, 0);
    }

    std::string item_path() const {
        // The mutex is not recursive, so neither this nor item() may be called with it held.
        std::lock_guard lock(mutex_);
        return item_path_;
    }

    GMainContext* context_;
    GMainLoop* serving_;
    std::thread server_;
    GDBusConnection* connection_ = nullptr;
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::string item_;
    std::string item_path_;
};

// Leaves out the ids and the enabled state, so a menu can be compared by its texts and their order
// alone.
std::vector<std::string> labels(const std::vector<LayoutEntry>& layout) {
    std::vector<std::string> out;
    for (const auto& entry : layout) {
        out.push_back(entry.label);
    }
    return out;
}

// The tests rely on the places as well as the texts: entry 1 is the meeting entry that has to be
// disabled, entry 9 is the one clicked for the settings, and the size of 12 is what layout_of()
// waits for.
const std::vector<std::string> kIdleEnglish{"Start Recording",
                                            "Stop meeting recording",
                                            "Copy Last Transcript",
                                            "Speak Selected",
                                            "-",
                                            "Dictate",
                                            "Refine",
                                            "Listen",
                                            "-",
                                            "Settings",
                                            "-",
                                            "Quit"};

class TrayIndicator : public testing::Test {
protected:
    void SetUp() override {
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        app_->manage(settings_);
        (void)settings::read_copy(*settings_);
    }

    // Builds the controller on a real item, then runs `body` on the loop until `done`.
    void run(std::function<void(tray::TrayController&, std::function<void()> done)> body) {
        // Held outside the loop's body, so the controller lives until the loop has ended; the
        // click handler and the host do not keep it alive.
        std::shared_ptr<tray::TrayController> controller;
        testing_desktop::run_loop(
            *loop_,
            [&](std::function<void()> done) {
                // The host needs its click handler before there is a controller, so the handler
                // gets a slot that is filled afterwards. The slot is weak because the controller
                // is given the host: a strong pointer would make the two keep each other alive.
                // Clicks that find no controller are dropped.
                auto slot = std::make_shared<std::weak_ptr<tray::TrayController>>();
                auto host = create_ayatana_tray_host(
                    {.id = "wim-dax-test",
                     .title = "Wim Dax",
                     .on_click =
                         [slot](std::string_view item) {
                             if (const auto tray = slot->lock()) {
                                 tray->handle_tray_menu_event(item);
                             }
                         },
                     .post = [loop = loop_](auto task) { return loop->post(std::move(task)); }});
                EXPECT_TRUE(host) << (host ? "" : host.error());
                // The loop has to be ended here as well, or the failure would cost the full 30 s
                // and add a second one for the limit.
                if (!host) {
                    done();
                    return;
                }
                controller = std::make_shared<tray::TrayController>(tray::TrayParts{
                    .app = app_,
                    .host = *host,
                    .resolve_resource =
                        [](std::string_view) -> std::expected<std::filesystem::path, std::string> {
                        // Looking up a resource fails each time; the tests read the menu and the
                        // status and not the picture.
                        return std::unexpected(std::string("no resources here"));
                    },
                    .show_main_window = [] {}});
                *slot = controller;
                // The first menu, with no language named; the tests expect it to come out in
                // English.
                controller->update_tray_menu(tray::TrayIconState::Idle, std::nullopt);
                body(*controller, done);
            },
            30s);
    }

    // Polls `step` every 50 ms until it says yes.
    void until(std::function<void(std::function<void(bool)>)> step, std::function<void()> then) {
        // The step answers through a callback and not by returning, because what it asks comes
        // back over the bus. The next try is set from that answer, so tries do not overlap. The
        // limit in run() is what ends a wait that never succeeds.
        step([this, step, then](bool ready) {
            if (ready) {
                then();
                return;
            }
            loop_->post_after(50ms, [this, step, then] { until(step, then); });
        });
    }

    // The layout once it has `count` entries.
    void layout_of(std::size_t count, std::function<void(std::vector<LayoutEntry>)> then) {
        // Shared by the step and the final callback, both of which run after this method has
        // returned.
        auto last = std::make_shared<std::vector<LayoutEntry>>();
        until(
            [this, count, last](auto ready) {
                // Before the registration there is no name to call, so this try ends without
                // touching the bus.
                if (watcher_.item().empty()) {
                    ready(false);
                    return;
                }
                watcher_.layout([count, last, ready](std::vector<LayoutEntry> layout) {
                    *last = std::move(layout);
                    // The number of entries is the only sign that a new menu has arrived. It works
                    // for a change from 12 entries to 7; a new menu with as many entries as the
                    // old one could not be told from it.
                    ready(last->size() == count);
                });
            },
            [last, then] { then(*last); });
    }

    // The order of these members matters: the app is given the loop and the recorder, and the
    // settings hold a bare pointer to the recorder, so those two are declared first and destroyed
    // last.
    std::shared_ptr<test::EventRecorder> events_ = std::make_shared<test::EventRecorder>();
    std::shared_ptr<GtkEventLoop> loop_ = std::make_shared<GtkEventLoop>();
    shell::AppHandle app_ = shell::App::create({.loop = loop_, .events = events_});
    std::shared_ptr<settings::SettingsService> settings_ =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = settings::default_settings_store_path,
            .secrets = std::make_shared<secrets::MemorySecretStore>(),
            .events = events_.get()});
    // Built with the fixture, so it already owns its name when run() creates the item, and
    // declared last, so its thread is stopped before the other members go.
    Watcher watcher_;
};

TEST_F(TrayIndicator, TheWatcherSeesTheItemAndReadsTheIdleMenuInOrder) {
    std::vector<LayoutEntry> layout;
    run([&](tray::TrayController&, auto done) {
        layout_of(kIdleEnglish.size(), [&, done](auto read) {
            layout = std::move(read);
            done();
        });
    });
    EXPECT_EQ(labels(layout), kIdleEnglish);
    // The comparison above does not stop the test, so the size has to be asserted before entries
    // are read by index.
    ASSERT_EQ(layout.size(), kIdleEnglish.size());
    EXPECT_FALSE(layout[1].enabled) << "no meeting is recorded";
    EXPECT_TRUE(layout[0].enabled);
}

TEST_F(TrayIndicator, TheRecordingMenuInGermanReplacesTheIdleOne) {
    std::vector<LayoutEntry> layout;
    run([&](tray::TrayController& tray, auto done) {
        layout_of(kIdleEnglish.size(), [&, done](auto) {
            tray.update_tray_menu(tray::TrayIconState::Recording, std::string("de"));
            // Waits until the 12 entries of the idle menu have given way to the 7 of this one;
            // reading at once could still return the old layout.
            layout_of(7, [&, done](auto read) {
                layout = std::move(read);
                done();
            });
        });
    });
    EXPECT_EQ(labels(layout), (std::vector<std::string>{"Abbrechen", "Stop meeting recording", "-",
                                                        "Letztes Transkript kopieren",
                                                        "Einstellungen", "-", "Hör auf"}));
}

TEST_F(TrayIndicator, ClickingSettingsNavigatesAndTheTrayIconSettingMakesItPassive) {
    std::string status;
    run([&](tray::TrayController& tray, auto done) {
        layout_of(kIdleEnglish.size(), [&, done](auto layout) {
            // The position picks the entry in the layout just read; its id is what goes over the
            // bus.
            watcher_.click(layout[9].id);  // Settings
            // The click travels over the bus and back through the loop to the controller, so its
            // effect is waited for before the setting is changed.
            until([this](auto ready) { ready(events_->count("navigate") > 0); },
                  [&, done] {
                      tray::change_show_tray_icon_setting(app_, tray, false);
                      // The new status reaches the bus some time after the change, so it is read
                      // again and again. Each value read is kept, so a run that hits the limit
                      // shows the last one in the failure.
                      until(
                          [&](auto ready) {
                              watcher_.property("Status", [&, ready](std::string value) {
                                  status = value;
                                  ready(value == "Passive");
                              });
                          },
                          done);
                  });
        });
    });
    // One event and no more, so a click handled twice would fail.
    EXPECT_EQ(events_->payloads("navigate"), std::vector<nlohmann::json>{"settings"});
    EXPECT_EQ(status, "Passive");
    // The choice has to be stored in the settings too, not just shown by the item.
    EXPECT_FALSE(settings::field::show_tray_icon(*settings_));
}

// Runs the default main context until `ready` or 30 s; the item lives in another process here.
bool iterate_until(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        // Replies to the watcher's calls are delivered by this context, and with no loop running
        // here they would never arrive without these steps. It does not block, so the deadline is
        // kept.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(5ms);
    }
    // Asks once more after the loop, so `ready` runs again even when it has already said yes and
    // has to stand being repeated.
    return ready();
}

// The X window titled "Recording", as xwininfo and xprop report it.
std::string overlay_window_report() {
    const auto tree = test::run_process({"xwininfo", "-root", "-tree"});
    // Searched with its quotes, as xwininfo prints titles, so a longer title that merely contains
    // the word does not match.
    const auto at = tree.output.find("\"Recording\"");
    // An empty report makes both searches in the test fail, so a missing window does not pass for
    // a hidden one.
    if (at == std::string::npos) {
        return {};
    }
    // The id stands before the title on the same line. From a line like 0x400003 "Recording" the
    // search goes back to the "0x" and cuts at the next space, giving 0x400003.
    const auto start = tree.output.rfind("0x", at);
    const std::string id = tree.output.substr(start, tree.output.find(' ', start) - start);
    return test::run_process({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).output +
           test::run_process({"xwininfo", "-id", id}).output;
}

TEST_F(TrayIndicator, TheStartedApplicationShowsItsIdleMenuAndBuildsItsHiddenOverlay) {
    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(iterate_until([&] { return !watcher_.item().empty(); })) << app.output();
    // Lives outside the polling function because a late reply may write to it during a later try.
    std::vector<LayoutEntry> layout;
    ASSERT_TRUE(iterate_until([&] {
        watcher_.layout([&](std::vector<LayoutEntry> read) { layout = std::move(read); });
        // Gives the reply up to 20 times 10 ms, about 200 ms, to come in before the size is looked
        // at; layout() itself returns at once.
        for (int i = 0; i < 20; ++i) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(10ms);
        }
        return layout.size() == kIdleEnglish.size();
    })) << app.output();
    EXPECT_EQ(labels(layout), kIdleEnglish);

    // The overlay is built 600 ms after start; a second is enough.
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 30s)) << app.output();
    std::this_thread::sleep_for(1s);
    const std::string report = overlay_window_report();
    EXPECT_NE(report.find("_NET_WM_WINDOW_TYPE_NOTIFICATION"), std::string::npos) << report;
    EXPECT_NE(report.find("Map State: IsUnMapped"), std::string::npos) << "built hidden";
    // The program has to take the signal as a request to quit and end by itself with code 0 within
    // the wait.
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::gtk
