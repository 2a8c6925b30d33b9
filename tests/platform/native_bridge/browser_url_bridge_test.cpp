// The browser-address bridge: only the known browsers are asked, by their exact identity, and
// only on the main thread; whatever it cannot read answers null, silently. Reading a real
// browser is the accessibility desktop tests' and the running program's part.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/native_bridge/active_browser_url.h"
#include "platform/shell/headless_event_loop.h"
#include "support/log_capture.h"

namespace wim_dax::platform::native_bridge {
namespace {

// Known browsers (no accessibility service runs beside this test, so none can answer), ids
// that differ from one only in letter case, and others.
constexpr const char* kIds[] = {"org.mozilla.firefox",
                                "Chromium",
                                "google-chrome",
                                "FIREFOX",
                                "chromium ",
                                "com.apple.Safari",
                                "",
                                "  "};

TEST(BrowserUrlBridge, NullOnAndOffTheMainThread) {
    const test::LogCapture logs;
    for (const char* id : kIds) {
        EXPECT_EQ(active_browser_url_for_bundle_id(id), nullptr) << "before any loop: " << id;
    }
    shell::HeadlessEventLoop loop;
    std::vector<const char*> answered_on_main;
    bool checked_null = false;
    const auto ran =
        loop.run([] { return std::expected<void, std::string>(); },
                 [&](shell::RunEvent& event) {
                     if (event.kind() != shell::RunEventKind::Ready) {
                         return;
                     }
                     checked_null = active_browser_url_for_bundle_id(nullptr) == nullptr;
                     for (const char* id : kIds) {
                         answered_on_main.push_back(active_browser_url_for_bundle_id(id));
                     }
                     auto off_main = std::async(std::launch::async, [] {
                         return active_browser_url_for_bundle_id("org.mozilla.firefox");
                     });
                     EXPECT_EQ(off_main.get(), nullptr);
                     loop.request_exit(0);
                 });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(checked_null);
    ASSERT_EQ(answered_on_main.size(), std::size(kIds));
    for (const char* answer : answered_on_main) {
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
