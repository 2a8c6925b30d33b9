// The desktop shell under a private X server: real windows with real web views loading pages
// from the real asset server on 127.0.0.1.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "gtk_test_desktop.h"
#include "manifest/permission_manifests.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/shell/app.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/placeholder_pages.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/x11_session.h"
#include "ui/asset_server.h"
#include "ui/asset_table.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kToken = testing_desktop::kPageToken;
using testing_desktop::ServedPages;

// Registering also notes this source file, and the desktop starts only if a test of a noted file
// is going to run.
testing_desktop::Desktop* const g_desktop = &testing_desktop::register_desktop(false);

// A GTK main loop run by the test itself; `body` runs on it once it turns, and ends it.
class GtkShell : public testing::Test {
protected:
    // The loop and the host are new for each test, while the X display is shared by the whole
    // process.
    void SetUp() override {
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        loop_ = std::make_shared<GtkEventLoop>();
        host_ = std::make_shared<GtkWindowHost>(GtkWindowHostOptions{
            .page_token_header = std::string(ui::kPageTokenHeader),
            .page_token = kToken,
            .post = [loop =
                         loop_](std::function<void()> task) { return loop->post(std::move(task)); },
        });
    }
    void TearDown() override { host_.reset(); }

    void run_loop(std::function<void(std::function<void()> done)> body,
                  std::chrono::seconds limit = 30s) {
        testing_desktop::run_loop(*loop_, body, limit);
    }

    // Polls `script` in the page of `label` until it yields `want` (as JSON text).
    void wait_for_page(const std::string& label, const std::string& script, const std::string& want,
                       std::function<void(std::string)> then) {
        // The comparison is on JSON text, so a string result needs its quotes in `want`, as in
        // "\"ok\"". A script that fails, perhaps because the page is still loading, counts as no
        // match and is tried again. Only the limit of run_loop ends the polling.
        host_->run_script(label, script, [this, label, script, want, then](auto value) {
            if (value && *value == want) {
                then(*value);
                return;
            }
            loop_->post_after(50ms, [this, label, script, want, then] {
                wait_for_page(label, script, want, then);
            });
        });
    }

    // Polls `script` in the page of `label` until it yields something other than null.
    void poll_page(const std::string& label, const std::string& script,
                   std::function<void(std::string)> then) {
        host_->run_script(label, script, [this, label, script, then](auto value) {
            if (value && *value != "null") {
                then(*value);
                return;
            }
            loop_->post_after(50ms,
                              [this, label, script, then] { poll_page(label, script, then); });
        });
    }

    shell::WindowSpec page_window(const std::string& label, const std::string& url) {
        return {.label = label, .url = url, .title = "Test " + label, .width = 600, .height = 400};
    }

    // A bridge that admits calls as the application's does, answering every admitted call with
    // the command's name and the window.
    void use_bridge(shell::CommandAuthority& authority) {
        // The authority is held by reference, so it has to outlive the run of the loop.
        host_->set_bridge_handler(
            [&authority](shell::BridgeRequest request, shell::BridgeReply reply) {
                // The authority decides before anything runs: a refused call is answered right
                // here with the error and no thread is started for it.
                auto invocation = shell::admit_bridge_request(authority, request);
                if (!invocation) {
                    reply(shell::bridge_answer(std::unexpected(invocation.error())));
                    return;
                }
                // Answers from another thread, as a slow command would, so the reply must work
                // away from the loop's thread. The thread is detached and therefore owns copies of
                // all it uses.
                std::thread([invocation = *invocation, reply] {
                    reply(shell::bridge_answer(nlohmann::ordered_json{
                        {"command", invocation.command}, {"window", invocation.window}}));
                }).detach();
            });
    }

    // Grants the commands to the window labelled `main` on this one origin. A page of the same
    // origin in a window with another label gets nothing from it, which a test below relies on.
    static shell::Capability capability_for(const std::string& origin) {
        return {.identifier = "default-loopback",
                .windows = {"main"},
                .permissions = {"app-commands"},
                .local = false,
                .remote_urls = {origin}};
    }

    std::shared_ptr<GtkEventLoop> loop_;
    std::shared_ptr<GtkWindowHost> host_;
};

// The `?.` gives undefined instead of an exception while the element is not there yet, so polling
// simply goes on.
constexpr const char* kAnswerStatus = "document.getElementById('bridge-answer')?.dataset.status";
constexpr const char* kAnswerText = "document.getElementById('bridge-answer')?.textContent";

// The accepted path from end to end: the page is loaded with the token, calls a command, is
// admitted by the authority and writes the answer into its own document, where the test reads it.
TEST_F(GtkShell, ThePageOfTheAssetServerCallsACommandThroughTheBridge) {
    ServedPages pages;
    shell::CommandAuthority authority(manifest::permission_manifests());
    ASSERT_TRUE(authority.add(capability_for(pages.origin())));
    use_bridge(authority);
    std::string text;
    run_loop([&](auto done) {
        ASSERT_TRUE(host_->create(page_window("main", pages.origin())));
        wait_for_page("main", kAnswerStatus, "\"ok\"", [&, done](std::string) {
            host_->run_script("main", kAnswerText, [&, done](auto value) {
                // If the script fails, its error text takes the place of the answer and shows up
                // in the comparison.
                text = value.value_or(value.error());
                // The screen as the user sees it, for a look by eye, once the answer is painted.
                loop_->post_after(500ms, [done] {
                    // The picture is left in the working directory. The result of the tool is
                    // ignored, so the test passes without it.
                    const auto shot = fs::current_path() / "gtk_shell_main_window.png";
                    (void)test::run_process({"import", "-window", "root", shot.string()});
                    done();
                });
            });
        });
    });
    // The 2 matches the two fields, command and window, that use_bridge answers with.
    EXPECT_EQ(text, "\"get_app_settings answered with 2 settings\"");
}

TEST_F(GtkShell, APageFromAnotherServerOnAnAllowedOriginGetsNoCommandRights) {
    test::FakeHttpServer impostor;
    // The impostor serves the same document and scripts as the real pages, so the content cannot
    // be what makes the difference.
    impostor.on("GET", "/",
                test::ScriptedResponse{.content_type = "text/html",
                                       .body = std::string(*ui::find_embedded_asset(
                                           ui::placeholder_asset_table(), "/index.html"))});
    for (const char* script : {"/assets/placeholder.js", "/assets/placeholder-bridge.js"}) {
        impostor.on("GET", script,
                    test::ScriptedResponse{.content_type = "text/javascript",
                                           .body = std::string(*ui::find_embedded_asset(
                                               ui::placeholder_asset_table(), script))});
    }
    shell::CommandAuthority authority(manifest::permission_manifests());
    // Even with the origin granted, a page without this launch's token gets no right.
    ASSERT_TRUE(authority.add(capability_for(impostor.base_url())));
    use_bridge(authority);
    std::string text;
    run_loop([&](auto done) {
        ASSERT_TRUE(host_->create(page_window("main", impostor.base_url() + "/")));
        wait_for_page("main", kAnswerStatus, "\"error\"", [&, done](std::string) {
            host_->run_script("main", kAnswerText, [&, done](auto value) {
                text = value.value_or(value.error());
                done();
            });
        });
    });
    // Checks for the part of the message that names this reason, since a refusal for lack of a
    // capability would also set the status to error.
    EXPECT_NE(text.find("was not served by Wim Dax"), std::string::npos) << text;
}

// A page starts a sound no click has just asked for, as the Reader does once a reading it
// asked for has been rendered: the view must not refuse it for want of a user gesture.
TEST_F(GtkShell, APageMayStartASoundWithoutAFreshClick) {
    // The sound daemon is given this home, so the home is made first and, as a local variable,
    // destroyed after it.
    test::TempHome home;
    test::PulseDaemon pulse(home);
    // Playing needs a sound server; where none can start, the test is skipped instead of failing.
    if (!pulse.ready())
        GTEST_SKIP() << pulse.failure();
    const auto tone = home.root() / "tone.wav";
    // Makes half a second of a 440 Hz tone as a mono 16-bit WAV file at 16 kHz.
    const auto made = test::run_process({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16",
                                         tone.string(), "synth", "0.5", "sine", "440"});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    test::FakeHttpServer server;
    // Scripts the test runs count as the user's gestures, so the page starts the sound itself.
    server.on("GET", "/",
              test::ScriptedResponse{
                  .content_type = "text/html",
                  .body = "<html><body><script>window.played = null; new Audio('/tone.wav').play()"
                          ".then(() => window.played = 'playing', e => window.played = e.name);"
                          "</script></body></html>"});
    server.on("GET", "/tone.wav",
              test::ScriptedResponse{.content_type = "audio/wav", .body = test::read_file(tone)});
    std::string outcome;
    run_loop([&](auto done) {
        ASSERT_TRUE(host_->create(page_window("main", server.base_url() + "/")));
        // The page leaves `played` at null until the promise of play() settles. It then holds
        // 'playing' or the name of the error, such as NotAllowedError when the view refuses to
        // start sound by itself.
        poll_page("main", "window.played ?? null", [&, done](std::string value) {
            outcome = value;
            done();
        });
    });
    EXPECT_EQ(outcome, "\"playing\"");
}

// The page comes from the real server with the right token and on the granted origin. Only its
// window label, which the capability does not list, causes the refusal.
TEST_F(GtkShell, AWindowWithoutACapabilityIsRefusedAndEventsReachEveryPage) {
    ServedPages pages;
    shell::CommandAuthority authority(manifest::permission_manifests());
    ASSERT_TRUE(authority.add(capability_for(pages.origin())));
    use_bridge(authority);
    std::string refused;
    std::string delivered;
    run_loop([&](auto done) {
        ASSERT_TRUE(host_->create(page_window("detail-view", pages.origin())));
        wait_for_page("detail-view", kAnswerStatus, "\"error\"", [&, done](std::string) {
            host_->run_script("detail-view", kAnswerText, [&, done](auto value) {
                refused = value.value_or(value.error());
                host_->run_script(
                    "detail-view",
                    "window.addEventListener('wim-dax-event', e => { window.lastEvent = "
                    "e.detail.event + ':' + JSON.stringify(e.detail.payload); }); 1",
                    [&, done](auto) {
                        // Sent only from the callback of the script that adds the listener, since
                        // an event sent earlier would be lost to the page. The loop's thread waits
                        // in join, so emit must not wait for the loop.
                        std::thread([this] {
                            (void)host_->emit("settings-changed", {{"a", 1}});
                        }).join();
                        // The payload is encoded twice: the page turns it into the text {"a":1},
                        // and the script result wraps the whole string as JSON once more, which
                        // puts a backslash before each inner quote.
                        wait_for_page("detail-view", "window.lastEvent ?? null",
                                      "\"settings-changed:{\\\"a\\\":1}\"",
                                      [&, done](std::string value) {
                                          delivered = value;
                                          done();
                                      });
                    });
            });
        });
    });
    EXPECT_EQ(refused, "\"get_app_settings failed: Command get_app_settings not allowed by ACL\"");
    // Filled only once the page has reported exactly the expected event, so not being empty is
    // proof enough.
    EXPECT_FALSE(delivered.empty());
}

TEST_F(GtkShell, ClosingAsksTheHandlerAndShowMainWindowWorksFromAWorkerThread) {
    ServedPages pages;
    std::vector<std::string> closes;
    // The handler answers through the event itself: close_prevented is true for `main`, which
    // stays, and false for `other`, which is destroyed.
    host_->set_event_handler([&](shell::WindowEvent& event) {
        if (event.kind == shell::WindowEventKind::CloseRequested) {
            closes.push_back(event.label);
            event.close_prevented = event.label == "main";
        }
    });
    // The host serves both as the windows and as the event sink, because this test needs no
    // recording.
    auto app = shell::App::create({.loop = loop_, .windows = host_, .events = host_});
    // show_main_window is expected to set this flag, which is checked after the loop.
    app->manage(std::make_shared<app::MainWindowVisibleFlag>());
    bool shown = false;
    bool other_gone = false;
    run_loop([&](auto done) {
        auto spec = page_window("main", pages.origin());
        // Starts hidden, so that being visible later can only come from show_main_window.
        spec.visible = false;
        ASSERT_TRUE(host_->create(spec));
        ASSERT_TRUE(host_->create(page_window("other", pages.origin())));
        EXPECT_FALSE(host_->is_visible("main"));
        std::thread([app] { app::show_main_window(app); }).join();
        (void)loop_->post([&, done] {
            // Looked at in a later turn of the loop, because a call from a worker thread may only
            // have queued the showing.
            shown = host_->is_visible("main");
            host_->request_close("main");
            host_->request_close("other");
            // The close arrives as a window event of its own, after this turn of the loop.
            loop_->post_after(200ms, [&, done] {
                // Compares the whole list, so it proves both that `other` is gone and that `main`
                // has survived its own close request.
                other_gone = host_->webview_labels() == std::vector<std::string>{"main"};
                done();
            });
        });
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(app->try_state<app::MainWindowVisibleFlag>()->visible.load());
    EXPECT_EQ(closes, (std::vector<std::string>{"main", "other"}));
    EXPECT_TRUE(other_gone) << "an unprevented close destroys the window";
    app->state().clear();
}

// What the page's own first script saw, then the object after the page tried to change it.
constexpr const char* kStartObjectPage = R"(<!doctype html><html><head><script>
window.seen = JSON.stringify(window.__WIM_DAX_SHELL__) + " shim:" +
  (window.fetch.__wimDaxPostMessageIpcOnly === true);
try { window.__WIM_DAX_SHELL__.label = "changed"; } catch (e) {}
try { window.__WIM_DAX_SHELL__ = { label: "replaced" }; } catch (e) {}
</script></head><body></body></html>)";

// Yields null until the page's first script has run. After that it adds whether the object is
// frozen and which label it has now; `changed` or `replaced` there would mean that the page got
// its way.
constexpr const char* kStartObjectSeen =
    "window.seen === undefined ? null : window.seen + ' frozen:' + "
    "Object.isFrozen(window.__WIM_DAX_SHELL__) + ' now:' + window.__WIM_DAX_SHELL__.label";

TEST_F(GtkShell, EachViewHasItsFrozenStartObjectBeforeThePageAndOnlyTheOverlayLacksTheShim) {
    test::FakeHttpServer pages;
    pages.on("GET", "/",
             test::ScriptedResponse{.content_type = "text/html", .body = kStartObjectPage});
    std::map<std::string, std::string> seen;
    run_loop([&](auto done) {
        // The windows are all created before the first is polled, so the views exist side by side
        // and a start object given to the wrong one would show in its label.
        for (const auto label : ui::kWindowLabels) {
            auto spec = page_window(std::string(label), pages.base_url() + "/");
            spec.start_scripts = ui::view_start_scripts(label, "9.8.7");
            ASSERT_TRUE(host_->create(spec));
        }
        // The callbacks run after this function has returned, so the counter cannot be a plain
        // local variable. The last view to report ends the loop.
        auto remaining = std::make_shared<std::size_t>(ui::kWindowLabels.size());
        for (const auto label : ui::kWindowLabels) {
            poll_page(std::string(label), kStartObjectSeen,
                      [&, remaining, done, label](auto value) {
                          seen[std::string(label)] = value;
                          if (--*remaining == 0) {
                              done();
                          }
                      });
        }
    });
    for (const auto label : ui::kWindowLabels) {
        const bool shim = label != ui::kOverlayWindowLabel;
        // Doubled braces are literal ones in a fmt string, and dump() adds the quoting that script
        // results have. Before that quoting, the label `main` gives
        // {"label":"main","platform":"linux","version":"9.8.7","bridge":"webkit"} shim:true
        // frozen:true now:main. The comparison is on text, so the order of the keys counts as
        // well.
        EXPECT_EQ(
            seen[std::string(label)],
            nlohmann::json(fmt::format(R"({{"label":"{}","platform":"linux","version":"9.8.7",)"
                                       R"("bridge":"webkit"}} shim:{} frozen:true now:{})",
                                       label, shim, label))
                .dump())
            << label;
    }
}

}  // namespace
}  // namespace wim_dax::gtk
