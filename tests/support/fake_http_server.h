#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace wim_dax::test {

// One scripted answer of the fake server.
struct ScriptedResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When not empty the body is sent with chunked transfer encoding, one write per piece, and
    // `body` is ignored.
    std::vector<std::string> chunks;
    // With `chunks`: the chunks sent over and over, as a body without end, until this many bytes
    // went out or the client went away.
    std::size_t repeat_until = 0;
    std::chrono::milliseconds delay{0};        // before anything is sent
    std::chrono::milliseconds chunk_delay{0};  // before each chunk
    // Holds the connection open without finishing the answer, until the server is released or
    // destroyed: before the status line when there are no chunks, after the last chunk
    // otherwise.
    bool stall = false;
    // When set, sent in place of `body` without copying, with its length declared.
    std::shared_ptr<const std::string> shared_body;
    // When set, the file's bytes are sent in place of `body`, read from the disk piece by piece
    // with its length declared, so that a checkpoint of gigabytes is never held in memory.
    std::filesystem::path body_file;
    // When larger than `body`, declared as the length; the connection is then dropped after
    // `body`, as a server that goes away mid-transfer does.
    std::size_t declared_length = 0;
};

// One part of a multipart/form-data body.
struct ReceivedFile {
    std::string field;
    std::string file_name;
    std::string content_type;
    std::string content;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;  // empty for a multipart form, whose parts are in `files`
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<ReceivedFile> files;  // in the order sent for a POST
    // The request line's target as sent, percent-encoding kept (`path` is decoded).
    std::string target;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
};

// An HTTP server on 127.0.0.1 with an ephemeral port that answers what each test scripts, and
// records every request it receives. Requests without a script get 404. A Range header is left
// to the script: the server never cuts a body itself. HEAD requests are scripted as "HEAD" and
// answered without a body.
class FakeHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const ReceivedRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const;

    // Answers `method` on `path` with the responses in turn; the last one repeats.
    FakeHttpServer& on(std::string method, std::string path,
                       std::vector<ScriptedResponse> responses);
    FakeHttpServer& on(std::string method, std::string path, ScriptedResponse response);
    // Answers with whatever the handler makes of the request (it runs on a server thread).
    FakeHttpServer& on(std::string method, std::string path, Handler handler);

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requests(std::string_view method, std::string_view path) const;
    // Waits until at least `count` requests have arrived.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

    // Lets every stalled answer end and cuts every remaining delay short, for good.
    void release_stalls();

private:
    struct Route {
        std::vector<ScriptedResponse> responses;
        std::size_t next = 0;
        Handler handler;
    };

    ScriptedResponse answer_for(const ReceivedRequest& request);
    void stall_until_released();
    bool sleep_unless_released(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    std::vector<ReceivedRequest> received_;
    bool released_ = false;
};

}  // namespace wim_dax::test
