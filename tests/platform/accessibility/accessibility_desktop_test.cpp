// The AT-SPI layer against a real desktop: a private Xvfb, a private session bus whose
// activation starts the accessibility bus, a GTK 3 window with a selected entry, and Chromium
// showing a page of a server on 127.0.0.1.

#include <unistd.h>

#include <csignal>
#include <future>

#include <gtest/gtest.h>

#include "actions/dictation/headless_layers.h"
#include "actions/selection/ax_selection.h"
#include "actions/selection/selection_probe.h"
#include "platform/accessibility/accessibility_switch.h"
#include "platform/accessibility/atspi_accessibility.h"
#include "platform/accessibility/service_accessibility.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/chromium_window.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/leak_suppressions.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

namespace {
// libatspi keeps the pending D-Bus call of a call that timed out for the life of the process;
// the leak check at its end would report it. Our own code is still checked.
[[maybe_unused]] const bool kAtspiLeaks =
    wim_dax::test::suppress_leaks("leak:libdbus-1.so\nleak:libatspi.so\nleak:libglib-2.0.so\n");
}  // namespace

namespace wim_dax::accessibility {
namespace {

using namespace std::chrono_literals;
using actions::dictation::DictationSession;
using actions::dictation::RewriteSelection;

// Stands in for the desktop's notion of the front application: it names the pid it was built with,
// so a test decides which process counts as being in front without needing a window manager.
class FixedFrontApp final : public actions::dictation::FrontApplication {
public:
    explicit FixedFrontApp(pid_t pid) : pid_(pid) {}
    // The application context is always refused with an error, so callers get a pid from this
    // object but no description of the application.
    std::expected<actions::dictation::ActiveAppContext, std::string> frontmost_app_context()
        override {
        return std::unexpected("unknown");
    }
    std::optional<pid_t> frontmost_app_pid() override { return pid_; }

private:
    pid_t pid_;
};

// One desktop for the whole program: libatspi connects once per process.
class AccessibilityDesktop : public ::testing::Test {
protected:
    // Builds the desktop in the order its parts depend on each other: the home first, because the
    // environment is changed through it, then the X server, then the session bus. A part that
    // fails to start leaves its reason in skip_reason_ and the later parts unbuilt, and SetUp
    // turns that into a skip.
    static void SetUpTestSuite() {
        home_ = new test::TempHome();
        auto server = test::XvfbServer::start();
        if (!server) {
            skip_reason_ = new std::string(server.error());
            return;
        }
        // Ownership passes to the static pointer, so the server outlives this function and ends in
        // TearDownTestSuite.
        xvfb_ = server->release();
        // With --nofork the daemon stays the child started here, so deleting bus_ can end it.
        // --print-address=1 sends the address to standard output, where the wait below finds it.
        bus_ = new test::BackgroundProcess(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        // The line break is waited for, not just some output: only then is the address complete.
        if (!bus_->wait_for_output("\n", 5s)) {
            skip_reason_ = new std::string("dbus-daemon did not start: " + bus_->output());
            return;
        }
        // Only the first line is the address. Output of "unix:path=/tmp/bus,guid=12" and a line
        // break gives the variable everything before the break.
        const std::string out = bus_->output();
        home_->set_env("DBUS_SESSION_BUS_ADDRESS", out.substr(0, out.find('\n')));
        // libatspi prefers this variable to asking the session bus. An inherited value would lead
        // the tests to the accessibility bus of the desktop they were started from.
        home_->unset_env("AT_SPI_BUS_ADDRESS");
    }
    // Takes the desktop down with the home last. Deleting a null pointer does nothing, so this
    // also serves a set-up that stopped early. The pointers are cleared because a leftover
    // skip_reason_ would make a later SetUp skip its test.
    static void TearDownTestSuite() {
        delete bus_;
        delete xvfb_;
        delete home_;
        delete skip_reason_;
        bus_ = nullptr;
        xvfb_ = nullptr;
        home_ = nullptr;
        skip_reason_ = nullptr;
    }
    void SetUp() override {
        if (skip_reason_) {
            // GTEST_SKIP returns from this function only. A derived SetUp carries on after calling
            // this one and has to ask IsSkipped() itself.
            GTEST_SKIP() << *skip_reason_;
        }
    }

    // A window whose entry holds `text` with [start, end) selected, once it has the focus.
    std::unique_ptr<test::BackgroundProcess> open_window(const std::string& text, int start,
                                                         int end) {
        auto window = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            SELECTION_WINDOW_PATH, text, std::to_string(start), std::to_string(end)});
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The window
        // is handed back even when it never reported ready, and its process lives as long as the
        // caller keeps the pointer.
        EXPECT_TRUE(window->wait_for_output("ready", 60s)) << window->output();
        return window;
    }

    // These are static because SetUpTestSuite runs without a fixture object, and plain pointers so
    // that TearDownTestSuite decides when each part ends rather than the destruction of statics at
    // exit.
    static inline test::TempHome* home_ = nullptr;
    static inline test::XvfbServer* xvfb_ = nullptr;
    static inline test::BackgroundProcess* bus_ = nullptr;
    // Null means the desktop is complete; otherwise it holds the text shown for each skipped test.
    static inline std::string* skip_reason_ = nullptr;
};

// The readers run both in this process and through the service program, which the
// application uses.
std::shared_ptr<Accessibility> make_reader(const std::string& form) {
    // Only "service" selects the separate program; any other form, such as "atspi", gives the
    // reader inside this process.
    if (form == "service") {
        return std::make_shared<ServiceAccessibility>(ACCESSIBILITY_SERVICE_PATH);
    }
    return std::make_shared<AtspiAccessibility>();
}

// Runs each test once for each form of reader. GoogleTest builds a new fixture object for every
// test, so each one starts with a fresh reader on the shared desktop.
class ReadingDesktop : public AccessibilityDesktop,
                       public testing::WithParamInterface<std::string> {
protected:
    // The window's application appears on the bus shortly after it is shown.
    std::unique_ptr<FocusedElement> focused_element_of(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto element = accessibility.read_focused_element(pid);
            // Two things may be missing: the read can fail, or succeed with no focused element.
            // Both count as "not yet" and are tried again until the deadline, after which the
            // caller gets null.
            if (element && *element) {
                return std::move(*element);
            }
            std::this_thread::sleep_for(50ms);
        }
        return nullptr;
    }

    // Declared before the reference below, which is bound to it: members are initialised in the
    // order of their declaration. The shared pointer itself is needed by the probe test, which
    // hands the reader on to its services.
    std::shared_ptr<Accessibility> reader = make_reader(GetParam());
    Accessibility& accessibility = *reader;
};

using SelectionCaptureDesktop = ReadingDesktop;
using SelectionProbeDesktop = ReadingDesktop;

TEST_P(SelectionCaptureDesktop, AccessibilityReadsTheEntrysSelectionForItsPid) {
    // Offsets count from zero and the end is exclusive: "The " fills 0 to 3, so [4, 9) is "quick".
    const auto window = open_window("The quick brown fox", 4, 9);
    ASSERT_TRUE(accessibility.is_trusted());
    const auto element = focused_element_of(window->pid());
    ASSERT_NE(element, nullptr);
    const SelectedTextRead read = element->selected_text();
    EXPECT_EQ(read.kind, SelectedTextRead::Kind::Text);
    EXPECT_EQ(read.text, "quick");

    FixedFrontApp front(window->pid());
    EXPECT_EQ(actions::selection::read_ax_selected_text(accessibility, front, window->pid()),
              "quick");
    // Here the front application and the wanted pid agree again, so the error comes from the
    // missing text field and not from a mismatch between the two.
    FixedFrontApp other(getpid());
    EXPECT_EQ(actions::selection::read_ax_selected_text(accessibility, other, getpid()).error(),
              "This application does not expose a focused text field.");
}

TEST_P(SelectionCaptureDesktop, EntryWithoutSelectionHasNoValue) {
    // Start and end are equal, which leaves a caret and no selection. The read must report that as
    // NoValue, not as a Text that happens to be empty.
    const auto window = open_window("nothing selected here", 3, 3);
    const auto element = focused_element_of(window->pid());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->selected_text().kind, SelectedTextRead::Kind::NoValue);
}

// A stopped window answers no call: the read waits out a second time-out before it fails.
TEST_P(SelectionCaptureDesktop, ATextReadThatTimesOutIsAskedOnceMore) {
    const auto window = open_window("The quick brown fox", 4, 9);
    const auto element = focused_element_of(window->pid());
    ASSERT_NE(element, nullptr);
    // SIGSTOP leaves the process and its bus connection in place, so a call goes unanswered
    // instead of being refused. The element is fetched beforehand, since finding it needs answers
    // too.
    ASSERT_EQ(::kill(window->pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const AttributeRead read = element->read_text_attribute(TextAttribute::Value);
    // Measured before the window is woken, and the window is woken before the checks, because the
    // last of them reads from it again.
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(window->pid(), SIGCONT);
    EXPECT_FALSE(read.text);
    EXPECT_EQ(read.error_code, 1) << "libatspi's IPC error";
    EXPECT_GE(waited, 500ms) << "two calls of 250 ms each";
    // The same element must still work after the time-out: a slow answer does not make it
    // unusable.
    EXPECT_EQ(element->read_text_attribute(TextAttribute::Value).text, "The quick brown fox");
}

TEST_P(SelectionCaptureDesktop, PrimaryIsReadForAPlainXClientOwningIt) {
    const std::filesystem::path text_file = home_->root() / "primary.txt";
    test::write_file(text_file, "plain primary text");
    // With -quiet xclip stays in the foreground, so the process that owns PRIMARY is the one whose
    // pid is known here. Otherwise it would fork and the owner would have another pid.
    test::BackgroundProcess owner(
        {"xclip", "-quiet", "-selection", "primary", "-i", text_file.string()});
    ASSERT_TRUE(owner.started());
    // xclip owns PRIMARY once it answers a read.
    test::BackgroundProcess probe({"sh", "-c", "sleep 0.3; xclip -o -selection primary"});
    ASSERT_TRUE(probe.wait_for_output("plain primary text", test::kLogWait)) << probe.output();

    // xclip has no accessible widgets, so its text can only come from PRIMARY, matched to the pid
    // of the selection's owner.
    auto element = accessibility.read_focused_element(owner.pid());
    ASSERT_TRUE(element.has_value()) << element.error();
    ASSERT_NE(*element, nullptr);
    const SelectedTextRead read = (*element)->selected_text();
    EXPECT_EQ(read.kind, SelectedTextRead::Kind::Text);
    EXPECT_EQ(read.text, "plain primary text");

    // Having nothing to read is a successful answer holding null, not an error.
    auto stranger = accessibility.read_focused_element(getpid());
    ASSERT_TRUE(stranger.has_value());
    EXPECT_EQ(*stranger, nullptr) << "PRIMARY belongs to another process";
}

// Capture with the real X11 clipboard and XTest keys.
class SelectionCaptureCopyDesktop : public AccessibilityDesktop {
protected:
    void SetUp() override {
        AccessibilityDesktop::SetUp();
        // The base class may have skipped because there is no X server; opening the clipboard
        // would then add a failure to the skip.
        if (IsSkipped()) {
            return;
        }
        auto opened = clipboard::X11Clipboard::open();
        ASSERT_TRUE(opened) << opened.error();
        services.clipboard = std::move(*opened);
        services.input = std::make_shared<input_synthesis::InputSynthesisState>(
            input_synthesis::xtest_input_synthesis_factory());
    }

    // Another client owns the clipboard with `bytes` as `target` while the result lives.
    std::unique_ptr<test::BackgroundProcess> own_clipboard(const std::string& target,
                                                           std::string_view bytes) {
        const std::filesystem::path file = home_->root() / "clipboard.bin";
        // The bytes travel through a file because they may contain zeros, which a command-line
        // argument cannot carry.
        test::write_file(file, bytes);
        // Taken before xclip starts, so that its taking of the clipboard shows as a difference
        // however quickly it happens.
        const auto before = services.clipboard->change_count();
        auto owner = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            "xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (services.clipboard->change_count() == before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return owner;
    }

    static std::string offered(const std::string& target) {
        // Asks through a separate process, so the result is what another application would get
        // when pasting. Only standard output is returned, which keeps xclip's messages out of the
        // comparison.
        return test::run_process_split({"xclip", "-selection", "clipboard", "-o", "-t", target})
            .out;
    }

    actions::selection::CaptureServices services;
};

TEST_F(SelectionCaptureCopyDesktop, CopyReturnsTheEntrysSelectionAndGivesTheTextBack) {
    // The owner is kept in a variable for the whole test: an X selection is served by its owner,
    // so its text would go with the process.
    const auto owner = own_clipboard("UTF8_STRING", "what the user copied");
    const auto window = open_window("The quick brown fox", 4, 9);
    const auto captured = actions::selection::capture_selected_text(services);
    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_EQ(*captured, "quick");
    // Capturing goes through the same clipboard the user's text is on, so a correct result alone
    // is not enough: the earlier text must be on offer again.
    EXPECT_EQ(offered("UTF8_STRING"), "what the user copied");
}

TEST_F(SelectionCaptureCopyDesktop, ImageOnTheClipboardIsOfferedAgainAfterACapture) {
    // The length is given because the data contains zeros. Without it the string would end at the
    // first one, after 8 bytes: 8 of signature, 4 of length, 4 of "IHDR" and 4 more make 20.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
    const auto owner = own_clipboard("image/png", png);
    // Shows that the image is on offer before the capture, so the same check afterwards speaks
    // about the capture alone.
    ASSERT_EQ(offered("image/png"), png);
    const auto window = open_window("The quick brown fox", 10, 15);
    // A failed capture becomes "<error>", which differs from "brown" and fails the comparison
    // instead of reading a missing value.
    EXPECT_EQ(actions::selection::capture_selected_text(services).value_or("<error>"), "brown");
    EXPECT_EQ(offered("image/png"), png);
}

TEST_P(SelectionCaptureDesktop, NoBusMeansNotTrusted) {
    test::TempHome no_bus;
    // Two ways to have no bus: an address with nothing behind it, then no address at all. The
    // suite's own bus is still running, so the answer has to follow the environment at the time of
    // the call.
    no_bus.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    EXPECT_FALSE(accessibility.is_trusted());
    no_bus.unset_env("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(accessibility.is_trusted());
}

// Runs slices until `seen` holds or twenty seconds passed.
bool slice_until(SelectionObserver& observer, const bool& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // `seen` refers to the flag that a notification callback sets, so each pass reads its present
    // value. Returning it gives false when the time runs out.
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        observer.run_slice(100ms);
    }
    return seen;
}

TEST_P(SelectionProbeDesktop, ActiveWindowAndPrimaryOwnerChangesAreNoticed) {
    const std::filesystem::path text_file = home_->root() / "primary.txt";
    test::write_file(text_file, "first");
    test::BackgroundProcess owner(
        {"xclip", "-quiet", "-selection", "primary", "-i", text_file.string()});
    std::unique_ptr<FocusedElement> element;
    for (int i = 0; i < 100 && !element; ++i) {
        // An error and a missing element both become null here, and the loop tries again while
        // xclip is still taking PRIMARY.
        element = accessibility.read_focused_element(owner.pid()).value_or(nullptr);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(element, nullptr);
    const auto observer = accessibility.create_observer(owner.pid(), *element);
    ASSERT_NE(observer, nullptr);
    bool window_changed = false;
    bool selection_changed = false;
    ASSERT_TRUE(observer->add_notification(Notification::FocusedWindowChanged,
                                           [&] { window_changed = true; }));
    ASSERT_TRUE(observer->add_notification(Notification::SelectedTextChanged,
                                           [&] { selection_changed = true; }));
    // A slice in which nothing happens comes first: registering must not itself count as a change.
    observer->run_slice(100ms);
    EXPECT_FALSE(window_changed || selection_changed);

    // The active window is a property of the root window that a window manager normally keeps.
    // This desktop starts none, so the test sets it by hand.
    ASSERT_EQ(test::run_process_split({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set",
                                       "_NET_ACTIVE_WINDOW", "0x400001"})
                  .exit_code,
              0);
    EXPECT_TRUE(slice_until(*observer, window_changed));
    // The two notifications are separate: a change of window must not be reported as a change of
    // selection.
    EXPECT_FALSE(selection_changed);

    test::write_file(text_file, "second");
    // A second xclip takes PRIMARY over from the first. The observer has to notice the new owner.
    test::BackgroundProcess next_owner(
        {"xclip", "-quiet", "-selection", "primary", "-i", text_file.string()});
    EXPECT_TRUE(slice_until(*observer, selection_changed));
}

TEST_P(SelectionProbeDesktop, ChangingTheSelectionEndsTheWatch) {
    const auto window = open_window("The quick brown fox", 4, 9);
    ASSERT_NE(focused_element_of(window->pid()), nullptr);
    // The sessions are shared by the whole process, so they are emptied before the test and again
    // at its end, and the run with the other reader starts from nothing.
    actions::dictation::dictation_sessions().clear();
    // The session starts in Dictate mode. The probe is given the same binding and the same number,
    // 1, and turns this entry into a RewriteSelection.
    actions::dictation::dictation_sessions().insert("transcribe",
                                                    {actions::dictation::Dictate{}, 1, true});
    actions::selection::ProbeServices services{
        .events = std::make_shared<test::EventRecorder>(),
        .windows = std::make_shared<actions::dictation::HeadlessWindows>(),
        .front_app = std::make_shared<FixedFrontApp>(window->pid()),
        .accessibility = reader,
    };
    // The probe keeps running while it watches the selection, so it needs its own thread.
    // std::launch::async guarantees one; a deferred task would never start under wait_for. The
    // services are captured by reference and are declared first, so they outlive the future, whose
    // destructor waits for the probe.
    auto probe = std::async(std::launch::async, [&] {
        actions::selection::run_selection_probe(services, {.binding_id = "transcribe",
                                                           .session_id = 1,
                                                           .accessibility = true,
                                                           .target_pid = window->pid()});
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::optional<DictationSession> session;
    while (std::chrono::steady_clock::now() < deadline) {
        session = actions::dictation::dictation_sessions().find("transcribe");
        // The probe clears this once it has decided, which happens while it is still running. That
        // is why the session is polled and not the future.
        if (!session->probe_pending) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(session->probe_pending)
        << nlohmann::json(dynamic_cast<test::EventRecorder&>(*services.events).names()).dump();
    const auto& rewrite = std::get<RewriteSelection>(session->mode);
    EXPECT_EQ(rewrite.selection.text, "quick");
    // Copied out of the session so that the flag can still be read after the probe has ended.
    const auto still_valid = rewrite.selection.monitor->still_valid;
    // Give the application time to learn that someone listens.
    std::this_thread::sleep_for(500ms);
    // The state before the change: the selection is valid and the probe still runs. Without this,
    // a watch that ended too early would pass the checks below.
    EXPECT_TRUE(still_valid->load());
    EXPECT_EQ(probe.wait_for(0ms), std::future_status::timeout);

    window->send_signal(SIGUSR1);
    // The window confirms its new selection first, so a slow window does not use up the five
    // seconds the probe has to notice it.
    ASSERT_TRUE(window->wait_for_output("selected all", test::kLogWait));
    EXPECT_EQ(probe.wait_for(5s), std::future_status::ready);
    // Read after the probe has returned, by which time the flag must have been withdrawn.
    EXPECT_FALSE(still_valid->load());
    actions::dictation::dictation_sessions().clear();
}

using BrowserAddressDesktop = ReadingDesktop;

// One read within the caller's limit; a failure counts as none.
std::optional<std::string> page_address(Accessibility& accessibility, std::optional<pid_t> pid) {
    const auto address = accessibility.read_page_address(pid, 400ms);
    // The error is only evaluated when the check fails, which matters because error() may not be
    // called on a result that has a value. The test goes on after a failure, with no address.
    EXPECT_TRUE(address.has_value()) << address.error();
    return address.value_or(std::nullopt);
}

// Asks until the browser, just started, has joined the bus and shows `page`; the last address
// read. While the page loads, its address field (without the scheme) may be all it shows.
std::optional<std::string> address_when_shown(Accessibility& accessibility,
                                              std::optional<pid_t> pid, const std::string& page) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::optional<std::string> address;
    // An empty optional differs from every string, so no address and a wrong address both lead to
    // another try. The last one read is returned, which lets a failed comparison show what the
    // browser told.
    while (address != page && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        address = page_address(accessibility, pid);
    }
    return address;
}

TEST_P(BrowserAddressDesktop, ChromiumStartedWithTheSwitchOnTellsItsPagesAddress) {
    if (!test::ChromiumWindow::installed()) {
        GTEST_SKIP() << "chromium is not installed (Debian's chromium)";
    }
    const auto switched = turn_on_desktop_accessibility();
    // Only success is required, not which value came back: the switch may already be on from the
    // run with the other reader.
    ASSERT_TRUE(switched.has_value()) << switched.error();
    EXPECT_EQ(turn_on_desktop_accessibility(), false) << "a switch that is on stays as it is";

    test::FakeHttpServer site;
    // The route is registered by its path alone, while the browser asks with "?q=1". The address
    // expected back keeps the query.
    site.on("GET", "/docs/page",
            test::ScriptedResponse{.content_type = "text/html",
                                   .body = "<title>Known page</title><p>Hello</p>"});
    // The directory carries the reader's name, "chromium-atspi" or "chromium-service", so the two
    // runs do not share one.
    const test::ChromiumWindow browser(home_->root() / ("chromium-" + GetParam()),
                                       site.base_url() + "/docs/page?q=1");
    const std::string page = site.base_url() + "/docs/page?q=1";
    EXPECT_EQ(address_when_shown(accessibility, browser.pid(), page), page) << browser.output();
    // Without its process: the active window, which is the browser's.
    EXPECT_EQ(address_when_shown(accessibility, std::nullopt, page), page);

    const auto limited_start = std::chrono::steady_clock::now();
    EXPECT_EQ(page_address(accessibility, browser.pid()), page);
    // The address came, so within the limit; a hang guard against a read that ignored it.
    EXPECT_LT(std::chrono::steady_clock::now() - limited_start, 4s) << "the caller's wait";

    // An application without pages tells none, and nor does a process that is not on the bus.
    const auto window = open_window("not an address", 0, 3);
    // Waiting for the window to join the bus gives the next check its meaning: the application is
    // there and has no page, rather than not having arrived yet.
    ASSERT_TRUE(focused_element_of(window->pid())) << "the window is on the bus";
    // page_address records a failure on an error, so in both cases "none" has to come back as a
    // successful answer.
    EXPECT_EQ(page_address(accessibility, window->pid()), std::nullopt);
    EXPECT_EQ(page_address(accessibility, ::getpid() + 100000), std::nullopt);
}

// The three suites are aliases of one fixture, but GoogleTest goes by suite name, so each needs
// its own instantiation. The strings arrive in make_reader through GetParam().
INSTANTIATE_TEST_SUITE_P(Reader, SelectionCaptureDesktop, testing::Values("atspi", "service"));
INSTANTIATE_TEST_SUITE_P(Reader, SelectionProbeDesktop, testing::Values("atspi", "service"));
INSTANTIATE_TEST_SUITE_P(Reader, BrowserAddressDesktop, testing::Values("atspi", "service"));

}  // namespace
}  // namespace wim_dax::accessibility
