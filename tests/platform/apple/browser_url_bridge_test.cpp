// The browser-address bridge: no browser of this system can be asked, so every call answers
// null, and silently; off the main thread it does not even look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/apple/active_browser_url.h"
#include "platform/shell/headless_event_loop.h"
#include "support/log_capture.h"

namespace wim_dax::platform::apple {
namespace {

// Bundle ids in reverse-domain form, a bare name, an empty and a blank one; the answer is expected
// to be null for each.
constexpr const char* kBrowsers[] = {
    "org.mozilla.firefox", "com.google.Chrome", "com.apple.Safari", "firefox", "", "  "};

TEST(BrowserUrlBridge, NullOnAndOffTheMainThread) {
    // Opened first so that it covers the calls before the loop, on it and off it.
    const test::LogCapture logs;
    for (const char* id : kBrowsers) {
        EXPECT_EQ(active_browser_url_for_bundle_id(id), nullptr) << "before any loop: " << id;
    }
    shell::HeadlessEventLoop loop;
    std::vector<const char*> answered_on_main;
    // Starts false, and the list above starts empty, so a Ready event that never came fails the
    // checks after the run instead of passing unnoticed.
    bool checked_null = false;
    const auto ran =
        loop.run([] { return std::expected<void, std::string>(); },
                 [&](shell::RunEvent& event) {
                     if (event.kind() != shell::RunEventKind::Ready) {
                         return;
                     }
                     checked_null = active_browser_url_for_bundle_id(nullptr) == nullptr;
                     for (const char* id : kBrowsers) {
                         answered_on_main.push_back(active_browser_url_for_bundle_id(id));
                     }
                     // std::launch::async forces another thread; the default policy could defer
                     // the call and run it inside get(), on the main thread.
                     auto off_main = std::async(std::launch::async, [] {
                         return active_browser_url_for_bundle_id("org.mozilla.firefox");
                     });
                     // Waits for the other thread before the exit is requested.
                     EXPECT_EQ(off_main.get(), nullptr);
                     loop.request_exit(0);
                 });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(checked_null);
    ASSERT_EQ(answered_on_main.size(), std::size(kBrowsers));
    for (const char* answer : answered_on_main) {
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace wim_dax::platform::apple
