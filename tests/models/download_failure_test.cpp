// A failed download of a recognition model says what failed and that the file can be put in
// place by hand: a server that refuses it, a proxy that does not answer.
#include "models/download_failure.h"

#include <fmt/core.h>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"

namespace wim_dax::models {
namespace {

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class DownloadFailure : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kProxyVariables) {
            harness_.home.unset_env(name);
        }
    }

    std::string hint() const {
        return fmt::format(
            " You can also place a model file in models/stt/ of the data folder ({}/) yourself.",
            harness_.stt_dir().string());
    }

    // The download of Whisper Small from `url`, which must fail.
    std::string failure(const std::string& url) {
        harness_.home.set_env("WIM_DAX_STT_MODEL_URL_SMALL", url);
        const auto models = harness_.manager();
        const auto result = models->download_model("small");
        EXPECT_FALSE(result);
        EXPECT_FALSE(models->get_model_info("small")->is_downloading);
        return result ? std::string() : result.error();
    }

    testing::ModelHarness harness_;
};

TEST_F(DownloadFailure, TheServersAnswerIsSaidInASentence) {
    test::FakeHttpServer server;
    struct Case {
        int status;
        const char* sentence;
    };
    for (const auto& [status, sentence] : {
             Case{403, "The server refused the download (HTTP 403 Forbidden)."},
             Case{404, "The server does not have the model file (HTTP 404 Not Found)."},
             Case{503,
                  "The server could not send the model file (HTTP 503 Service "
                  "Unavailable); try again later."},
         }) {
        SCOPED_TRACE(status);
        const std::string path = fmt::format("/refused/{}/ggml-small.bin", status);
        server.on("GET", path, test::ScriptedResponse{.status = status});
        EXPECT_EQ(failure(server.base_url() + path), sentence + hint());
    }
}

// The proxy's own port has nothing listening: curl's message names only an address and a port.
TEST_F(DownloadFailure, ADeadProxyIsNamedAsTheProxy) {
    const auto port = test::free_loopback_ports(1).front();
    const std::string proxy = fmt::format("http://127.0.0.1:{}", port);
    harness_.home.set_env("https_proxy", proxy);
    const std::string error = failure("https://models.example.invalid/ggml-small.bin");
    const std::string opening = fmt::format(
        "Could not download through the proxy {} that this computer's proxy settings name (",
        proxy);
    EXPECT_TRUE(error.starts_with(opening)) << error;
    EXPECT_NE(error.find(fmt::format("127.0.0.1 port {}", port)), std::string::npos) << error;
    EXPECT_TRUE(
        error.ends_with("). Check that the proxy runs, or change the proxy settings." + hint()))
        << error;
}

TEST_F(DownloadFailure, TheProxyOfAnAddressIsReadAsCurlReadsIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        const char* url;
        std::optional<std::string> proxy;
    };
    const Case cases[] = {
        {"none set", {}, "https://huggingface.co/x", std::nullopt},
        {"https, credentials hidden",
         {{"https_proxy", "http://user:secret@proxy.lan:3128/"}},
         "https://huggingface.co/x",
         "http://proxy.lan:3128"},
        {"no scheme taken as http",
         {{"HTTPS_PROXY", "proxy.lan:8080"}},
         "https://a.org/x",
         "http://proxy.lan:8080"},
        {"all_proxy for plain http",
         {{"all_proxy", "socks5://p:1080"}},
         "http://a.org/x",
         "socks5://p:1080"},
        {"no_proxy names the host's domain",
         {{"https_proxy", "http://p:1"}, {"no_proxy", "other.org, .huggingface.co"}},
         "https://cdn.huggingface.co/x",
         std::nullopt},
        {"no_proxy of a look-alike name",
         {{"https_proxy", "http://p:1"}, {"no_proxy", "face.co"}},
         "https://huggingface.co/x",
         "http://p:1"},
        {"loopback always direct",
         {{"https_proxy", "http://p:1"}},
         "http://127.0.0.1:9/x",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : kProxyVariables) {
            harness_.home.unset_env(name);
        }
        for (const auto& [name, value] : c.variables) {
            harness_.home.set_env(name, value);
        }
        EXPECT_EQ(proxy_for_url(c.url), c.proxy);
    }
}

}  // namespace
}  // namespace wim_dax::models
