/*
 * Runs the browser address probe with a fake lookup and checks what reaches the promise it was
 * given. A helper records the ids the lookup is asked for, hands back a heap string or null, and
 * returns the value sent. The last test drops the future first, so the probe has nobody to answer.
 */
#include "screen_context/browser_url_probe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wim_dax::screen_context {
namespace {

std::optional<std::string> probe(const std::string& bundle_id, const char* answer,
                                 std::vector<std::string>& asked) {
    auto sender = std::make_shared<std::promise<std::optional<std::string>>>();
    auto arrived = sender->get_future();
    probe_browser_url_on_main_thread(bundle_id, sender, [&](const char* id) -> char* {
        asked.emplace_back(id);
        return answer ? ::strdup(answer) : nullptr;  // freed by the probe
    });
    // A wait of zero shows that the answer was already set when the probe returned.
    EXPECT_EQ(arrived.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    return arrived.get();
}

TEST(ScreenContextRefresh, BrowserProbeSendsTheTrimmedAnswer) {
    // The last id is 11 characters, a NUL and 7 more, hence the length of 19. As a C string it
    // would shrink to "org.mozilla", so the lookup must not be asked at all.
    const struct {
        const char* name;
        std::string bundle_id;
        const char* answer;
        std::optional<std::string> sent;
        bool asked;
    } cases[] = {
        {"padded address", "org.mozilla.firefox", " \thttps://a.example/x \n",
         "https://a.example/x", true},
        {"blank answer", "org.mozilla.firefox", "  \n ", std::nullopt, true},
        {"no answer", "org.mozilla.firefox", nullptr, std::nullopt, true},
        {"invalid UTF-8 replaced", "org.mozilla.firefox", "https://a.example/\xff",
         "https://a.example/\xEF\xBF\xBD", true},
        {"id with an inner NUL", std::string("org.mozilla\0firefox", 19), "https://x", std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        EXPECT_EQ(probe(c.bundle_id, c.answer, asked), c.sent) << c.name;
        EXPECT_EQ(asked, c.asked ? std::vector{c.bundle_id} : std::vector<std::string>{}) << c.name;
    }
}

TEST(ScreenContextRefresh, BrowserProbeSendsWhenNobodyWaitsAnyMore) {
    auto sender = std::make_shared<std::promise<std::optional<std::string>>>();
    // Setting the promise's value still works after its future is gone.
    sender->get_future() = {};  // the caller gave up
    probe_browser_url_on_main_thread("com.google.Chrome", sender,
                                     [](const char*) { return ::strdup("https://late.example"); });
    SUCCEED() << "no throw, and the answer is freed";
}

}  // namespace
}  // namespace wim_dax::screen_context
