/*
 * Runs the HTTP client against a scripted local server and checks both what comes back and what
 * was sent. A test scripts its answers with on(), sends a request, then reads the Response and,
 * where the outgoing side matters, the server's record from requests(). Failures are returned as
 * values with a kind and a message, either by send() or later by read_all(), since the body is
 * read in a separate call. That is why the result of send() is checked before the response is
 * used.
 */
#include "platform/http/http_client.h"

#include <chrono>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "platform/http/multipart_form.h"
#include "support/fake_http_server.h"

namespace wim_dax::http {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::ScriptedResponse;

// EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. A
// failed read is recorded and gives an empty string, so the caller's own comparison still runs.
std::string body_of(Response& response) {
    auto body = response.read_all();
    EXPECT_TRUE(body) << body.error().message;
    return body.value_or("");
}

TEST(HttpClient, StreamsTheBodyAndReadsStatusHeadersAndLength) {
    FakeHttpServer server;
    // The answer is fixed: it carries six bytes although "bytes=3-" asks for the last three. The
    // length below is therefore 6, and the range is checked only as a header that reached the
    // server.
    server.on("GET", "/file",
              ScriptedResponse{.status = 206, .body = "abcdef", .headers = {{"X-Thing", "yes"}}});
    server.on("GET", "/chunked", ScriptedResponse{.chunks = {"one", "two"}});
    const Client client({.user_agent = "Wim-Dax"});

    auto file =
        client.send({.url = server.base_url() + "/file", .headers = {{"Range", "bytes=3-"}}});
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->status(), 206);
    EXPECT_EQ(file->content_length(), 6u);
    // The server sends "X-Thing", so this lookup passes only if header names are matched without
    // regard to case.
    EXPECT_EQ(file->header("x-thing"), "yes");
    EXPECT_EQ(body_of(*file), "abcdef");
    const auto received = server.requests("GET", "/file").at(0);
    EXPECT_EQ(received.header("Range"), "bytes=3-");
    EXPECT_EQ(received.header("User-Agent"), "Wim-Dax");

    auto chunked = client.send({.url = server.base_url() + "/chunked"});
    ASSERT_TRUE(chunked);
    EXPECT_FALSE(chunked->content_length()) << "a chunked answer declares no length";
    EXPECT_EQ(body_of(*chunked), "onetwo");
}

// The limit is inclusive, and going over it is an error, not a shortened body. The first path
// declares its length and the second does not, so the limit must also hold against bytes counted
// on arrival: with a limit of 9, "0123" and "4567" make 8 and still fit, and "89" brings the total
// to 10.
TEST(HttpClient, ReadAllTakesABodyUpToItsLimit) {
    FakeHttpServer server;
    server.on("GET", "/whole", ScriptedResponse{.body = "0123456789"});
    server.on("GET", "/pieces", ScriptedResponse{.chunks = {"0123", "4567", "89"}});
    const Client client;
    const struct {
        const char* path;
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"/whole", 10, true}, {"/whole", 9, false}, {"/pieces", 10, true}, {"/pieces", 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.path, c.limit));
        auto response = client.send({.url = server.base_url() + c.path});
        ASSERT_TRUE(response) << response.error().message;
        const auto body = response->read_all(c.limit);
        if (c.fits) {
            // A failed read turns into an empty string here and shows up as a mismatch instead of
            // an access to a missing value.
            EXPECT_EQ(body.value_or(""), "0123456789");
        } else {
            ASSERT_FALSE(body);
            EXPECT_EQ(body.error().message,
                      fmt::format("The answer is longer than {} bytes.", c.limit));
        }
    }
}

TEST(HttpClient, HeadAnswersWithoutBodyAndRedirectsCanBeKept) {
    FakeHttpServer server;
    server.on("HEAD", "/big",
              ScriptedResponse{.status = 302,
                               .headers = {{"Location", "/elsewhere"}, {"x-linked-size", "123"}}});
    // The body is scripted only for its size: a HEAD answer declares the 42 bytes but does not
    // carry them.
    server.on("HEAD", "/elsewhere", ScriptedResponse{.body = std::string(42, 'x')});

    auto kept = Client({.follow_redirects = false})
                    .send({.method = "HEAD", .url = server.base_url() + "/big"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status(), 302);
    EXPECT_EQ(kept->header("x-linked-size"), "123");

    // The Client is a temporary that is destroyed at the end of this statement, so the Response
    // has to stay usable without it.
    auto followed = Client().send({.method = "HEAD", .url = server.base_url() + "/big"});
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status(), 200);
    EXPECT_EQ(followed->content_length(), 42u);
    EXPECT_FALSE(followed->header("x-linked-size")) << "headers are the final answer's";
    // Reading must end at once with nothing, although the declared length is 42; waiting for those
    // bytes would hang.
    EXPECT_EQ(body_of(*followed), "");
}

// Both servers run on the same machine and differ in their port. The redirect within one server
// must keep the Authorization header, and the one to the other server must drop it, so a client
// that always drops it or always keeps it fails one half.
TEST(HttpClient, CredentialsNeverFollowARedirectToAnotherOrigin) {
    FakeHttpServer origin;
    FakeHttpServer other;
    other.on("GET", "/landing", ScriptedResponse{.body = "moved"});
    // A relative Location is resolved against the URL that was asked for, so it stays on the same
    // origin.
    origin.on("GET", "/same",
              ScriptedResponse{.status = 302, .headers = {{"Location", "/landing"}}});
    origin.on("GET", "/landing", ScriptedResponse{.body = "here"});
    origin.on(
        "GET", "/away",
        ScriptedResponse{.status = 302, .headers = {{"Location", other.base_url() + "/landing"}}});
    const Client client;
    const Header bearer{"Authorization", "Bearer secret-token", true};

    auto same = client.send({.url = origin.base_url() + "/same", .headers = {bearer}});
    ASSERT_TRUE(same);
    EXPECT_EQ(body_of(*same), "here");
    EXPECT_EQ(origin.requests("GET", "/landing").at(0).header("Authorization"),
              "Bearer secret-token");

    auto away = client.send({.url = origin.base_url() + "/away", .headers = {bearer}});
    ASSERT_TRUE(away);
    EXPECT_EQ(body_of(*away), "moved");
    // Exactly one request proves that the redirect was followed, so the empty header below belongs
    // to a request that really arrived; it also guards the index.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].header("Authorization"), "") << "another port is another origin";
}

// Cancelling has to work in both phases of a transfer: while send() waits for the status line, and
// while read_all() waits for more of a body that has begun.
TEST(HttpClient, CancelEndsASilentTransfer) {
    const struct {
        const char* name;
        ScriptedResponse response;
    } cases[] = {
        {"before the status line", {.stall = true}},
        {"in the middle of the body", {.chunks = {"partial"}, .stall = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.on("GET", "/slow", c.response);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::thread raiser([&] {
            // The delay lets the transfer start and fall silent first, so the flag is raised while
            // the client is waiting and no arriving byte can wake it.
            std::this_thread::sleep_for(300ms);
            cancel->store(true);
        });
        const auto started = std::chrono::steady_clock::now();
        auto response = Client().send({.url = server.base_url() + "/slow", .cancel = cancel});
        // Holds the error from whichever call reports it, so that one set of checks serves both
        // cases.
        std::optional<Error> error;
        if (!response) {
            error = response.error();
        } else {
            auto body = response->read_all();
            ASSERT_FALSE(body);
            error = body.error();
        }
        raiser.join();
        EXPECT_EQ(error->kind, ErrorKind::Cancelled);
        // A hang guard against a cancel seen only at the minute's stall limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

TEST(HttpClient, NoByteForTheStallTimeIsATransportError) {
    FakeHttpServer server;
    server.on("GET", "/stalled", ScriptedResponse{.chunks = {"abc"}, .stall = true});
    const auto started = std::chrono::steady_clock::now();
    // The first chunk arrives, so send() succeeds and the silence is met only in read_all(). The
    // three bytes already received must not be returned as if they were the whole body.
    auto response = Client({.stall_timeout = 1s}).send({.url = server.base_url() + "/stalled"});
    ASSERT_TRUE(response);
    auto body = response->read_all();
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, ErrorKind::TimedOut);
    // The check averages over a few seconds; a hang guard against a stall never given up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(HttpClient, TransportFailuresAndReasonTexts) {
    // Nothing is expected to listen on port 1, so the connection fails before any HTTP is
    // exchanged.
    auto refused = Client().send({.url = "http://127.0.0.1:1/nothing"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
    EXPECT_FALSE(refused.error().message.empty());

    auto wrong_scheme = Client().send({.url = "file:///etc/passwd"});
    EXPECT_FALSE(wrong_scheme) << "only http and https are spoken";

    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(206), "206 Partial Content");
    // A code without a known reason gives the bare number, with no trailing space.
    EXPECT_EQ(status_text(599), "599");
    // Scheme and host are put in lower case and the default port is written out, so two spellings
    // of one origin compare equal as plain strings.
    EXPECT_EQ(url_origin("HTTP://Example.org/a"), "http://example.org:80");
    EXPECT_EQ(url_origin("https://example.org:8443/a"), "https://example.org:8443");
    EXPECT_FALSE(url_origin("not a url"));
    // The path keeps its escapes: "%20" is not decoded to a space.
    EXPECT_EQ(parse_url("https://github.com/o/r/releases/download/v1/a%20b.bin")->path,
              "/o/r/releases/download/v1/a%20b.bin");
}

TEST(HttpClient, DeleteIsSentWithItsMethod) {
    FakeHttpServer server;
    // The answer is registered for the path alone; the query is recorded apart from it and checked
    // below.
    server.on("DELETE", "/v1/models", ScriptedResponse{.status = 204});
    auto answer =
        Client().send({.method = "DELETE", .url = server.base_url() + "/v1/models?model_name=a"});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status(), 204);
    ASSERT_EQ(server.requests("DELETE", "/v1/models").size(), 1u);
    EXPECT_EQ(server.requests("DELETE", "/v1/models")[0].query.find("model_name")->second, "a");
}

TEST(HttpClient, MultipartFormSendsTheFileAfterOrBeforeTheFields) {
    // Pairs each placement of the file with the order in which the field names must arrive.
    const std::vector<std::pair<FilePart, std::vector<std::string>>> cases = {
        {FilePart::AfterFields, {"model", "file"}},
        {FilePart::BeforeFields, {"file", "model"}},
    };
    FakeHttpServer server;
    server.on("POST", "/upload", ScriptedResponse{.body = "{}"});
    for (const auto& [place, order] : cases) {
        SCOPED_TRACE(order.front());
        // The explicit length of 5 keeps the zero byte inside the content: R, I, zero, F, F. Built
        // from the bare literal, the string would end after "RI", and the test could not tell
        // whether binary data survives.
        const auto form =
            multipart_form({{"model", "repo/name"}},
                           {"file", "clip.wav", "audio/wav", std::string("RI\0FF", 5)}, place);
        // The content type has to come from the form itself, because it names the boundary that
        // separates the parts in this body.
        auto sent = Client().send({.method = "POST",
                                   .url = server.base_url() + "/upload",
                                   .headers = {{"Content-Type", form.content_type}},
                                   .body = form.body});
        ASSERT_TRUE(sent) << sent.error().message;
        // One server serves both cases and keeps earlier requests, so the last one is the upload
        // just sent.
        const auto parts = server.requests("POST", "/upload").back().files;
        ASSERT_EQ(parts.size(), 2u);
        std::vector<std::string> arrived;
        for (const auto& part : parts) {
            arrived.push_back(part.field);
            if (part.field == "file") {
                EXPECT_EQ(part.file_name, "clip.wav");
                EXPECT_EQ(part.content_type, "audio/wav");
                EXPECT_EQ(part.content, std::string("RI\0FF", 5));
            } else {
                EXPECT_EQ(part.content, "repo/name");
            }
        }
        EXPECT_EQ(arrived, order) << "the parts in the order they were sent";
    }
}

}  // namespace
}  // namespace wim_dax::http
