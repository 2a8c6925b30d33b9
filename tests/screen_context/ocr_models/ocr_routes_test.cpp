// The text-recognition model routes of the local API over a real server on 127.0.0.1, in front
// of the OCR models of a temporary data folder and a fake Hugging Face hub.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "../../http_api/api_test_server.h"
#include "models/download_progress.h"
#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_commands.h"
#include "screen_context/ocr_models/ocr_model_download.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using wim_dax::test::FakeHttpServer;
using wim_dax::test::ScriptedResponse;

// Sends HTTP requests to the /v1/ocr routes and checks the answers together with what they leave
// behind: model files, the stored choice, recorded events and the requests that reached the hub.
// The fixture puts its host into the command services, hands these to the API server and points
// downloads at a scripted local hub, so a request runs through the real route and command code.
// Two tests script slow answers to keep a download running while others are asked, and there the
// order of waiting, listing and cancelling matters.
constexpr const char* kTessRepo = "Tavrolin/ocr-tessdata-best";

// Built with the JSON library rather than by hand, so quotes and non-ASCII characters in a message
// are written by its rules and whole bodies can be compared as strings.
std::string error_body(const std::string& message) {
    return json{{"error", message}}.dump();
}

class OcrModelRoutes : public test::OcrModelsFixture {
protected:
    OcrModelRoutes() {
        // The slash at the end makes these tests cover a base address written with one.
        home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url() + "/");
        // With no digest pinned, a runtime cannot be fetched here; tests that need one install it
        // themselves.
        home.unset_env("WIM_DAX_OCR_RUNTIME_SHA256");
        // The host is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object it does not own.
        services->host = std::shared_ptr<OcrModelsHost>(&host, [](OcrModelsHost*) {});
        serve(services);
    }

    // May be called again to put other services behind the same server, as the 503 test does with
    // a null pointer.
    void serve(std::shared_ptr<const OcrCommandServices> with) {
        api.serve_with(http_api::RouteState(api.loopback, {}, {}, {.ocr_models = with}));
    }
    http_api::test::Reply post(std::string_view path, const json& body) {
        return api.call("POST", path, body.dump());
    }
    std::vector<json> model_ids() {
        std::vector<json> ids;
        const auto catalog = json::parse(api.call("GET", "/v1/ocr/models").body);
        for (const auto& model : catalog["models"]) {
            ids.push_back(model["id"]);
        }
        return ids;
    }

    // Members go in reverse order: services, then the API server, then the hub, and after them the
    // base fixture's host. The host therefore outlives the services that point to it without
    // owning it.
    FakeHttpServer hub;
    http_api::test::ApiTestServer api;
    std::shared_ptr<OcrCommandServices> services = std::make_shared<OcrCommandServices>();
};

TEST_F(OcrModelRoutes, TheCatalogueListsEveryModelInItsOrderWithWhatIsInstalledAndSelected) {
    install_paddle("pp-ocrv5");
    select_stored("pp-ocrv5");
    const auto reply = api.call("GET", "/v1/ocr/models");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // ordered_json keeps the keys as they were sent, so begin() is the first key of the answer;
    // plain json would sort them.
    const auto catalog = nlohmann::ordered_json::parse(reply.body);
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.begin().key(), "install_root");
    EXPECT_EQ(catalog["install_root"], ocr_dir().string());
    ASSERT_EQ(catalog["models"].size(), ocr_catalog().size());
    EXPECT_EQ(catalog["models"][0]["id"], "got-ocr2");
    // The position is part of what is tested. The ASSERT on the id stops the test before the
    // fields of some other model are compared.
    const auto& paddle = catalog["models"][2];
    ASSERT_EQ(paddle["id"], "pp-ocrv5");
    EXPECT_EQ(paddle["installed"], true);
    EXPECT_EQ(paddle["selected"], true);
    EXPECT_EQ(paddle["storage_location"], "local");
    EXPECT_EQ(paddle["install_path"], (ocr_dir() / "pp-ocrv5").string());
    EXPECT_EQ(catalog["models"][0]["installed"], false);
    EXPECT_EQ(catalog["models"][0]["selected"], false);

    // `send` adds no token, unlike `api.call`, so the listing routes are shown to need one too.
    EXPECT_EQ(http_api::test::send("GET", api.url("/v1/ocr/models")).status, 401);
    EXPECT_EQ(http_api::test::send("GET", api.url("/v1/ocr/downloads")).status, 401);
}

TEST_F(OcrModelRoutes, IdsAreTakenAsSentAndBadBodiesAreRefusedBeforeAnyChange) {
    // Ids are not trimmed or changed in case, and an empty one is looked up like any other and
    // gives 404. A known model that is not installed gives 409, and a body without a usable id
    // 422. An empty `answer` means that only the status is compared.
    const struct {
        const char* path;
        std::string body;
        int status;
        std::string answer;
    } cases[] = {
        {"/v1/ocr/download", R"({"catalog_id":" pp-ocrv5"})", 404,
         error_body("Unknown OCR catalog id: ' pp-ocrv5'.")},
        {"/v1/ocr/prepare", R"({"catalog_id":"PP-OCRv5"})", 404,
         error_body("Unknown OCR catalog id: 'PP-OCRv5'.")},
        {"/v1/ocr/select", R"({"neural_model_id":""})", 404,
         error_body("Unknown OCR catalog id: ''.")},
        {"/v1/ocr/select", R"({"neural_model_id":"glm-ocr"})", 409,
         error_body("'GLM-OCR' is not installed yet \u2014 download it from Hugging Face or import "
                    "from a folder.")},
        {"/v1/ocr/download", "{}", 422, ""},
        {"/v1/ocr/prepare", R"({"catalog_id":7})", 422, ""},
    };
    select_stored("pp-ocrv5");
    // Storing the choice may itself raise events; cleared here, the empty list at the end speaks
    // for the refused requests alone.
    events->clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const auto reply = api.call("POST", c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        if (!c.answer.empty()) {
            EXPECT_EQ(reply.body, c.answer);
        }
        EXPECT_EQ(stored(), "pp-ocrv5") << "a refused request changes no setting";
    }
    // A caller without the token is refused before its body is judged.
    const auto unjudged = http_api::test::send("POST", api.url("/v1/ocr/select"),
                                               {{"Content-Type", "application/json"}}, "{");
    EXPECT_EQ(unjudged.status, 401);
    // The same broken text with the token gets 400, while the well-formed JSON of the wrong shape
    // above gets 422.
    EXPECT_EQ(api.call("POST", "/v1/ocr/select", "{").status, 400);
    EXPECT_TRUE(events->names().empty());
}

TEST_F(OcrModelRoutes, SelectWithoutAnIdClearsTheChoice) {
    for (const char* body : {"{}", R"({"neural_model_id":null})"}) {
        SCOPED_TRACE(body);
        // Stored anew in each round, as the first body has already cleared it and the second would
        // prove nothing.
        select_stored("pp-ocrv5");
        const auto reply = api.call("POST", "/v1/ocr/select", body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, R"({"status":"ok"})");
        EXPECT_EQ(stored(), std::nullopt);
    }
}

TEST_F(OcrModelRoutes, ALanguagePackIsDownloadedPreparedWithoutARuntimeAndSelected) {
    test::serve_repository(hub, kTessRepo, {{"tessdata/eng.traineddata", {.body = "eng"}}});
    auto reply = post("/v1/ocr/download", {{"catalog_id", "tessdata-best"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto descriptor = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(descriptor.begin().key(), "id");
    EXPECT_EQ(descriptor["id"], "tessdata-best");
    EXPECT_EQ(descriptor["installed"], true);
    EXPECT_TRUE(fs::exists(ocr_dir() / "tessdata-best" / "tessdata" / "eng.traineddata"));

    // Taken after the download, so that any request made by the preparation raises the count.
    const auto asked = hub.requests().size();
    reply = post("/v1/ocr/prepare", {{"catalog_id", "tessdata-best"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(json::parse(reply.body)["runnable"], true);
    EXPECT_EQ(hub.requests().size(), asked) << "a language pack needs no runtime";
    // A neural model does, and none is verified for this build.
    reply = post("/v1/ocr/prepare", {{"catalog_id", "got-ocr2"}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, error_body("No verified OCR runtime is configured for this system."));

    reply = post("/v1/ocr/select", {{"neural_model_id", "tessdata-best"}});
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    EXPECT_EQ(stored(), "tessdata-best");
    EXPECT_EQ(model_ids().size(), ocr_catalog().size());
}

TEST_F(OcrModelRoutes, OneDownloadPerModelListedWhileItRunsAndCancelledByItsKey) {
    // A complete runtime is in place because none could be fetched without a pinned digest.
    install_runtime();
    // 200 chunks, 50 ms apart, take about 10 s, which leaves time for the second request and the
    // cancel while the first download still runs.
    test::serve_repository(hub, "stepfun-ai/GOT-OCR2_0",
                           {{"model.bin",
                             {.content_type = "application/octet-stream",
                              .chunks = std::vector<std::string>(200, std::string(1024, 'w')),
                              .chunk_delay = 50ms}}});
    EXPECT_EQ(api.call("GET", "/v1/ocr/downloads").body, "[]");
    auto first = std::async(std::launch::async, [this] {
        return post("/v1/ocr/download", {{"catalog_id", "got-ocr2"}});
    });
    // Three progress events show that the first download is under way; asked earlier, the list
    // could still be empty.
    ASSERT_TRUE(events->wait_for("ocr-download-progress", 3, 20s));
    EXPECT_EQ(api.call("GET", "/v1/ocr/downloads").body, R"(["got-ocr2"])");

    const auto second = post("/v1/ocr/download", {{"catalog_id", "got-ocr2"}});
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.body, error_body("'got-ocr2' is already downloading."));
    // A zero wait only asks for the state: `timeout` means that the first request has not been
    // answered yet.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the first one goes on";

    ASSERT_TRUE(models::cancel_artifact_download_by_key("ocr", "got-ocr2"));
    // Blocks until the cancelled request has its answer, so the list read after it is no longer in
    // flux.
    const auto cancelled = first.get();
    EXPECT_EQ(cancelled.status, 500);
    EXPECT_EQ(cancelled.body, error_body(std::string(models::kDownloadCancelled)));
    EXPECT_EQ(api.call("GET", "/v1/ocr/downloads").body, "[]");
}

TEST_F(OcrModelRoutes, WithoutTheModelServicesTheRoutesAnswer503) {
    serve(nullptr);
    EXPECT_EQ(api.call("GET", "/v1/ocr/models").status, 503);
    // An empty object is a valid body for this route, so the 503 can only come from the missing
    // services.
    const auto reply = post("/v1/ocr/select", json::object());
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, error_body("The OCR models are unavailable."));
}

// The download goes on after its client has gone; it leaves the set when it ends.
TEST_F(OcrModelRoutes, AClientThatHangsUpLeavesTheDownloadToRunToItsEnd) {
    install_runtime();
    // 40 chunks, 50 ms apart, take about 2 s, well beyond the 200 ms after which the client below
    // gives up.
    test::serve_repository(hub, "stepfun-ai/GOT-OCR2_0",
                           {{"model.bin",
                             {.content_type = "application/octet-stream",
                              .chunks = std::vector<std::string>(40, std::string(1024, 'w')),
                              .chunk_delay = 50ms}}});
    const std::string body = R"({"catalog_id":"got-ocr2"})";
    // Written out by hand because the exchange has to end before an answer arrives. Content-Length
    // is taken from the body, so the request is complete when the client leaves.
    const std::string request =
        "POST /v1/ocr/download HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nx-wim-dax-api-token: " +
        api.token() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(http_api::test::raw_exchange(api.port, request, 200ms), "") << "hung up early";
    ASSERT_TRUE(events->wait_for("ocr-download-progress", 3, 20s));
    EXPECT_EQ(api.call("GET", "/v1/ocr/downloads").body, R"(["got-ocr2"])");
    std::string listed;
    // Polls for up to 600 times 100 ms, about a minute. `listed` starts empty, which is not "[]",
    // so the list is read at least once.
    for (int i = 0; i < 600 && listed != "[]"; ++i) {
        std::this_thread::sleep_for(100ms);
        listed = api.call("GET", "/v1/ocr/downloads").body;
    }
    EXPECT_EQ(listed, "[]");
    // A second download of the same id is accepted, so the key was released, and this time a
    // client stays to see the result.
    const auto again = post("/v1/ocr/download", {{"catalog_id", "got-ocr2"}});
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(json::parse(again.body)["installed"], true);
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
