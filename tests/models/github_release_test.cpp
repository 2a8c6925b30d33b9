/*
 * Drives the GitHub release download fallback against two local fake servers, one playing the web
 * site and one the API. The fixture points the code at both through environment variables and
 * removes outside token sources, so a test decides whether a token exists. Tests script the
 * answers first, then call the fallback, then check the returned response together with the
 * requests the servers recorded. Which server was asked, and with which headers, matters as much
 * as the final status.
 */
#include "models/github_release.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using test::ScriptedResponse;

constexpr std::string_view kAssetPath = "/owner/private-repo/releases/download/v1.2/model.bin";

class GithubRelease : public ::testing::Test {
protected:
    void SetUp() override {
        home_.set_env("WIM_DAX_GITHUB_URL", web_.base_url());
        home_.set_env("WIM_DAX_GITHUB_API_URL", api_.base_url());
        // Only the fake gh of this test can be found.
        const auto bin = home_.root() / "bin";
        fs::create_directories(bin);
        home_.set_env("PATH", bin.string());
        // A token exported in the developer's own shell would otherwise be picked up and change
        // which path the tests take.
        for (const char* name : {"WIM_DAX_GITHUB_TOKEN", "GH_TOKEN", "GITHUB_TOKEN"}) {
            home_.unset_env(name);
        }
    }

    // PATH holds only the test's bin folder, and the script inherits it, so scripts must get by
    // with shell built-ins such as echo, test and exit. A second call overwrites the former
    // script.
    void fake_gh(std::string_view script) {
        const auto path = home_.root() / "bin" / "gh";
        testing::write_text(path, "#!/bin/sh\n" + std::string(script) + "\n");
        // A newly written text file has no execute permission, and without it the fake gh could
        // not be started.
        fs::permissions(path, fs::perms::owner_all);
    }

    // Scripts the answer to the tag lookup. LookupFailuresAndMissingAssets calls this repeatedly
    // and relies on the latest script being the one served.
    void release(std::string body, int status = 200) {
        api_.on("GET", "/repos/owner/private-repo/releases/tags/v1.2",
                ScriptedResponse{.status = status, .body = std::move(body)});
    }

    // The offset becomes an open-ended range: the default 0 sends bytes=0- and 100 sends
    // bytes=100-.
    std::expected<http::Response, std::string> get(std::optional<std::uint64_t> offset = 0) {
        return get_with_github_release_fallback(client_, web_.base_url() + std::string(kAssetPath),
                                                {offset, nullptr});
    }

    test::TempHome home_;
    test::FakeHttpServer web_;
    test::FakeHttpServer api_;
    http::Client client_;
};

TEST_F(GithubRelease, AnswersThatNeedNoFallbackPassUntouched) {
    for (const int status : {200, 206, 500}) {
        // A new server for each status keeps at(0) pointing at the request of this pass.
        test::FakeHttpServer server;
        server.on("GET", "/f", ScriptedResponse{.status = status, .body = "x"});
        auto response =
            get_with_github_release_fallback(client_, server.base_url() + "/f", {0, nullptr});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status(), status);
        EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=0-");
        EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Wim-Dax");
    }
    // From here a token is available, so a missing token cannot explain why the API stays unasked.
    // The first 404 has a release path on the wrong host, the second the right host with a path
    // that is no release download.
    home_.set_env("GH_TOKEN", "token");
    test::FakeHttpServer other;  // another host
    other.on("GET", std::string(kAssetPath), ScriptedResponse{.status = 404});
    auto elsewhere = get_with_github_release_fallback(
        client_, other.base_url() + std::string(kAssetPath), {0, nullptr});
    EXPECT_EQ(elsewhere->status(), 404);
    web_.on("GET", "/owner/repo/archive/v1/x", ScriptedResponse{.status = 404});
    auto not_release = get_with_github_release_fallback(
        client_, web_.base_url() + "/owner/repo/archive/v1/x", {0, nullptr});
    EXPECT_EQ(not_release->status(), 404);
    EXPECT_TRUE(api_.requests().empty());
}

TEST_F(GithubRelease, PrivateAssetsAreFetchedThroughTheApiWithTheToken) {
    test::LogCapture logs;
    web_.on("GET", std::string(kAssetPath), ScriptedResponse{.status = 404});
    // The wanted asset comes second, so it has to be found by name and not by position. Its url
    // lies on the API server, the one host that may receive the token.
    release(R"({"id":1,"assets":[{"name":"other.bin","url":"x"},
                 {"name":"model.bin","url":")" +
            api_.base_url() + R"(/assets/7","size":4}]})");
    api_.on("GET", "/assets/7", ScriptedResponse{.status = 206, .body = "tail"});
    // Three spaces count as no token, so the search goes on to GH_TOKEN.
    home_.set_env("WIM_DAX_GITHUB_TOKEN", "   ");
    home_.set_env("GH_TOKEN", "gh-secret");

    auto response = get(100);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status(), 206);
    EXPECT_EQ(response->read_all().value(), "tail");
    const auto lookup = api_.requests("GET", "/repos/owner/private-repo/releases/tags/v1.2").at(0);
    EXPECT_EQ(lookup.header("Authorization"), "Bearer gh-secret");
    EXPECT_EQ(lookup.header("Accept"), "application/vnd.github+json");
    const auto asset = api_.requests("GET", "/assets/7").at(0);
    EXPECT_EQ(asset.header("Authorization"), "Bearer gh-secret");
    EXPECT_EQ(asset.header("Accept"), "application/octet-stream");
    EXPECT_EQ(asset.header("Range"), "bytes=100-") << "the same range as the first request";
    // The first request is anonymous; the token comes into play only after the web server has
    // answered 404.
    EXPECT_EQ(web_.requests().at(0).header("Authorization"), "");
    EXPECT_TRUE(
        logs.contains("Retrying private GitHub release asset via API for owner/private-repo tag "
                      "v1.2 asset model.bin"));
    for (const auto& record : logs.records()) {
        EXPECT_EQ(record.message.find("gh-secret"), std::string::npos) << "never logged";
    }
}

TEST_F(GithubRelease, TokenComesFromGhWhenTheEnvironmentHasNone) {
    // The script answers only to the arguments "auth token" and exits with 3 otherwise, so the
    // command line is checked as well as the trimming of the output.
    fake_gh(R"(if [ "$1 $2" = "auth token" ]; then echo "  from-gh  "; exit 0; fi; exit 3)");
    EXPECT_EQ(resolve_github_token(), "from-gh");
    fake_gh("echo ignored; exit 1");
    EXPECT_FALSE(resolve_github_token()) << "a failing gh gives nothing";
    home_.set_env("GITHUB_TOKEN", "last");
    EXPECT_EQ(resolve_github_token(), "last");
    // Now gh cannot be started at all, which must give no token, just as a failing run does.
    fs::remove(home_.root() / "bin" / "gh");
    home_.unset_env("GITHUB_TOKEN");
    EXPECT_FALSE(resolve_github_token());

    web_.on("GET", std::string(kAssetPath), ScriptedResponse{.status = 404, .body = "missing"});
    auto untouched = get();
    EXPECT_EQ(untouched->status(), 404) << "without a token the first answer stands";
    EXPECT_TRUE(api_.requests().empty());
}

TEST_F(GithubRelease, LookupFailuresAndMissingAssets) {
    // The web server answers 403 throughout, so a 403 result below means that the first answer was
    // handed back.
    web_.on("GET", std::string(kAssetPath), ScriptedResponse{.status = 403});
    fake_gh("echo gh-token");

    // The 401 body is parsed like any other, and the absent assets field becomes the reported
    // error instead of the status.
    release(R"({"message":"Bad credentials"})", 401);
    const auto unreadable = get();
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with(
        "Failed to parse private GitHub release metadata: missing field `assets`"))
        << unreadable.error();

    release(R"({"assets":[{"name":"other.bin","url":"x"}]})");
    EXPECT_EQ(get()->status(), 403) << "a release without the asset gives the first answer back";

    // The asset name matches here, so the foreign host is the only reason to refuse the download.
    test::FakeHttpServer elsewhere;
    elsewhere.on("GET", "/asset", ScriptedResponse{.body = "stolen?"});
    release(R"({"assets":[{"name":"model.bin","url":")" + elsewhere.base_url() + R"(/asset"}]})");
    EXPECT_EQ(get()->status(), 403) << "the token goes only to the API's own host";
    EXPECT_TRUE(elsewhere.requests().empty());

    // Nothing is expected to listen on port 1, so the lookup fails at the connection and returns
    // an error, not the earlier 403.
    home_.set_env("WIM_DAX_GITHUB_API_URL", "http://127.0.0.1:1");
    const auto unreachable = get();
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("Failed to resolve private GitHub release: "));

    const auto refused =
        get_with_github_release_fallback(client_, "http://127.0.0.1:1/x", {0, nullptr});
    EXPECT_TRUE(refused.error().starts_with("Could not reach 127.0.0.1 (")) << refused.error();
    EXPECT_EQ(refused.error().find("http://"), std::string::npos)
        << "the address once, as its host";
}

}  // namespace
}  // namespace wim_dax::models
