/*
 * Checks which requests the API's token guard lets through, by sending hand-written HTTP to a
 * running test server and comparing the status. The server's token object keeps a cached copy of
 * the token and has a store behind it that a test can make fail or hold back. The first test fixes
 * the accepted header forms. The others follow the token itself: looked up at the start,
 * unavailable and back again, created under concurrent requests, rotated, and moved out of the
 * settings file. A failing store has to be repaired with fail_with(std::nullopt) before a request
 * can obtain a token.
 */
#include "http_api/token_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api_test_server.h"
#include "app/settings_store_file.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using test::raw_exchange;
using test::raw_status;

// Readiness answers 200 once the guard lets the request through, whatever the settings say.
constexpr int kPassed = 200;

// The header lines are placed between Host and Connection as they are, so each one has to end in
// \r\n; an empty string adds none. Writing the request by hand allows repeated headers and odd
// bytes to reach the guard unchanged.
int guarded_status(std::uint16_t port, const std::string& header_lines) {
    return raw_status(raw_exchange(port, "GET /v1/readiness HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                             header_lines + "Connection: close\r\n\r\n"));
}

std::string upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char may hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(TokenGuard, HeaderFormsAreAcceptedOrRefusedAsTheRulesSay) {
    test::ApiTestServer api;
    const std::string t = api.token();
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    // Spaces and tabs around the token are dropped, but the bytes C2 A0, a no-break space in
    // UTF-8, are not. A repeated token header is a 400. A header and a bearer may come together
    // only if both are right, while another scheme is ignored beside a right header and worth
    // nothing alone.
    const Case cases[] = {
        {"no credentials", "", 401},
        {"exact token", "x-wim-dax-api-token: " + t + "\r\n", kPassed},
        {"padded with spaces", "x-wim-dax-api-token:    " + t + "  \t\r\n", kPassed},
        {"header name in capitals", "X-WIM-DAX-API-TOKEN: " + t + "\r\n", kPassed},
        {"token in upper case", "x-wim-dax-api-token: " + upper(t) + "\r\n", 401},
        {"one letter short", "x-wim-dax-api-token: " + t.substr(1) + "\r\n", 401},
        // One request shows one token: a second, in either place, is never let through.
        {"wrong then right", "x-wim-dax-api-token: nope\r\nx-wim-dax-api-token: " + t + "\r\n",
         400},
        {"wrong header, right bearer",
         "x-wim-dax-api-token: nope\r\nAuthorization: Bearer " + t + "\r\n", 401},
        {"right header, wrong bearer",
         "x-wim-dax-api-token: " + t + "\r\nAuthorization: Bearer nope\r\n", 401},
        {"right header and the same bearer",
         "x-wim-dax-api-token: " + t + "\r\nAuthorization: Bearer " + t + "\r\n", kPassed},
        {"right header beside another scheme",
         "x-wim-dax-api-token: " + t + "\r\nAuthorization: Basic " + t + "\r\n", kPassed},
        {"scheme word alone", "Authorization: bearer\r\n", 401},
        {"another scheme", "Authorization: Basic " + t + "\r\n", 401},
        {"no white space", "Authorization: bearer" + t + "\r\n", 401},
        {"mixed case and a tab", "Authorization: BeArEr\t" + t + "\r\n", kPassed},
        {"a byte above 0x7E", "x-wim-dax-api-token: " + t + "\xC2\xA0\r\n", 401},
        {"a byte above 0x7E in a bearer", "Authorization: bearer " + t + "\xC2\xA0\r\n", 401},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guarded_status(api.port, c.headers), c.status) << c.name;
    }
}

TEST(TokenGuard, TheStartLooksTheTokenUpSoTheFirstRequestShowsIt) {
    test::ApiTestServer api;
    ASSERT_TRUE(api.loopback->cached()) << "looked up before any request";
    // From here on a read of the store would hang and be counted, so a 200 with no waiting read
    // means that the cached token was used.
    api.store->hold_reads();
    EXPECT_EQ(guarded_status(api.port, "x-wim-dax-api-token: " + *api.loopback->cached() + "\r\n"),
              kPassed);
    EXPECT_EQ(api.store->waiting_reads(), 0u) << "the request did not wait for the store";
}

TEST(TokenGuard, AFailingStoreRefusesEachTimeAndRecovers) {
    wim_dax::test::LogCapture logs;
    test::ApiTestServer api(test::locked_at_start);
    const std::string header = "x-wim-dax-api-token: anything\r\n";
    // A failed lookup is not remembered: each of the two requests tries the store again, which
    // with the attempt at the start makes three warnings.
    EXPECT_EQ(guarded_status(api.port, header), 401);
    EXPECT_EQ(guarded_status(api.port, header), 401);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Local API token unavailable: Failed to recover unreadable HTTP API "
                         "credential after read error (the keyring is locked): the keyring is "
                         "locked"),
              3u)
        << "at the start and at each request";
    EXPECT_FALSE(api.loopback->cached());

    // Ends the store's failure without restarting the server.
    api.store->memory().fail_with(std::nullopt);
    // The guess is still wrong, but this request makes the guard look again, and that leaves a
    // token in the cache for the next check.
    EXPECT_EQ(guarded_status(api.port, header), 401);
    ASSERT_TRUE(api.loopback->cached());
    EXPECT_EQ(guarded_status(api.port, "x-wim-dax-api-token: " + *api.loopback->cached() + "\r\n"),
              kPassed);
}

TEST(TokenGuard, EightFirstRequestsAtOnceStoreOneToken) {
    test::ApiTestServer api(test::locked_at_start);
    // Counted after the start, so that only writes caused by the requests are compared below.
    const auto writes_at_start = api.store->writes();
    api.store->memory().fail_with(std::nullopt);
    // Holding the reads keeps the first lookup open, so that the other requests arrive while there
    // is still no token.
    api.store->hold_reads();
    std::vector<std::thread> requests;
    for (int i = 0; i < 8; ++i) {
        requests.emplace_back(
            [&] { EXPECT_EQ(guarded_status(api.port, "x-wim-dax-api-token: guess\r\n"), 401); });
    }
    // Waits until one request is surely inside the store; releasing earlier could let the requests
    // run one after another.
    while (api.store->waiting_reads() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the others reach the guard
    api.store->release_reads();
    for (auto& request : requests) {
        request.join();
    }
    // One write for eight requests: had each made its own token, later ones would have replaced a
    // token already in use.
    EXPECT_EQ(api.store->writes(), writes_at_start + 1);
    const auto stored = api.store->memory().get(core::kLoopbackTokenAccount);
    // Two levels: the read has to succeed, and it has to find an entry.
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(api.loopback->cached(), **stored);
}

TEST(TokenGuard, ARotatedTokenIsRefusedAtOnce) {
    test::ApiTestServer api;
    const std::string old_token = api.token();
    EXPECT_EQ(guarded_status(api.port, "x-wim-dax-api-token: " + old_token + "\r\n"), kPassed);
    const auto fresh = api.loopback->rotate();
    ASSERT_TRUE(fresh);
    // There is no period in which both tokens count: the old one fails on the first request after
    // the rotation.
    EXPECT_EQ(guarded_status(api.port, "x-wim-dax-api-token: " + old_token + "\r\n"), 401);
    EXPECT_EQ(guarded_status(api.port, "Authorization: Bearer " + *fresh + "\r\n"), kPassed);
}

TEST(TokenGuard, ALegacyTokenLeavesTheSettingsOnlyOnceTheStoreHoldsIt) {
    wim_dax::test::TempHome home;
    const auto data_dir = home.data_dir() / "wim-dax";
    const std::string legacy = "token-of-an-older-version";
    wim_dax::test::write_settings_store(data_dir,
                                        [&](nlohmann::json& s) { s["http_api_token"] = legacy; });
    const auto file = data_dir / "settings_store.json";
    // Reads the file anew on each call. A missing key gives "", so a removed token and an emptied
    // one look the same here.
    const auto stored_legacy = [&] {
        const auto stored = nlohmann::json::parse(std::ifstream(file));
        return stored["settings"].value("http_api_token", std::string());
    };
    test::ApiTestServer api(test::locked_at_start);
    auto service = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path = [file]() -> std::expected<std::filesystem::path, std::string> {
            return file;
        },
        .loopback_token = api.loopback.get()});
    (void)settings::read_copy(*service);
    // Serves the settings service together with the token object it was given, so that the guard
    // and the settings work on the same token.
    api.serve_with(RouteState(api.loopback, service));
    const std::string presented = "x-wim-dax-api-token: " + legacy + "\r\n";

    EXPECT_EQ(guarded_status(api.port, presented), 401);
    // Has pending settings written out before the file is read; otherwise an unchanged file would
    // prove nothing.
    service->flush();
    EXPECT_EQ(stored_legacy(), legacy) << "a failing store keeps the only copy";

    api.store->memory().fail_with(std::nullopt);
    // The same header that was refused now passes: once the store works, the legacy token is
    // adopted instead of a new one being generated.
    EXPECT_EQ(guarded_status(api.port, presented), kPassed);
    service->flush();
    EXPECT_EQ(stored_legacy(), "");
    EXPECT_EQ(api.store->memory().get(core::kLoopbackTokenAccount).value(), legacy);
}

}  // namespace
}  // namespace wim_dax::http_api
