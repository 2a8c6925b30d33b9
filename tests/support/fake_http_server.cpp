/*
 * Runs an httplib server on its own thread and answers from a table of routes keyed by method and
 * path. Catch-all handlers turn each request into a plain record, log it, wake waiting tests and
 * only then look up the answer, so a test can see a request while its answer is still held back.
 * One mutex guards the routes, the log and the release flag, and one condition variable serves the
 * wait for requests as well as the interruptible delays and stalls.
 */
#include "support/fake_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/core.h>

namespace wim_dax::test {
namespace {

// Names of different lengths never match. The characters are taken as unsigned char because
// std::tolower is undefined for negative values other than EOF.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

ReceivedFile to_received(const httplib::MultipartFormData& part) {
    return {part.name, part.filename, part.content_type, part.content};
}

// The parts httplib parsed itself, ordered by field name.
std::vector<ReceivedFile> parsed_parts(const httplib::Request& request) {
    std::vector<ReceivedFile> parts;
    for (const auto& [field, part] : request.files) {
        parts.push_back(to_received(part));
    }
    return parts;
}

// Reads a POST body; the parts of a multipart form stay in the order they were sent.
std::vector<ReceivedFile> read_post_body(httplib::Request& request,
                                         const httplib::ContentReader& content) {
    std::vector<ReceivedFile> parts;
    if (!request.is_multipart_form_data()) {
        content([&](const char* data, std::size_t size) {
            request.body.append(data, size);
            return true;
        });
        return parts;
    }
    content(
        [&](const httplib::MultipartFormData& part) {
            // Runs at the start of each part, so the data callback below has a last element to
            // append to, however many pieces the content comes in.
            parts.push_back(to_received(part));
            return true;
        },
        [&](const char* data, std::size_t size) {
            parts.back().content.append(data, size);
            return true;
        });
    return parts;
}

ReceivedRequest to_received(const httplib::Request& request, std::vector<ReceivedFile> parts) {
    ReceivedRequest received{request.method, request.path, request.body, {}, {}, {}};
    received.target = request.target;
    received.files = std::move(parts);
    for (const auto& [name, value] : request.params) {
        received.query.emplace(name, value);
    }
    for (const auto& [name, value] : request.headers) {
        received.headers.emplace_back(name, value);
    }
    return received;
}

// Doubled braces are fmt's escape for single ones: a GET of /other gives {"error":"no scripted
// answer for GET /other"}.
ScriptedResponse not_scripted(const ReceivedRequest& request) {
    return {.status = 404,
            .body = fmt::format(R"({{"error":"no scripted answer for {} {}"}})", request.method,
                                request.path)};
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return {};
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
    auto answer_request = [this](const httplib::Request& request, httplib::Response& response,
                                 std::vector<ReceivedFile> parts) {
        // The server object owns the request; dropping its parsed ranges keeps httplib from
        // answering a scripted body with a part of it.
        const_cast<httplib::Request&>(request).ranges.clear();
        const ReceivedRequest received = to_received(request, std::move(parts));
        {
            std::lock_guard lock(mutex_);
            received_.push_back(received);
        }
        changed_.notify_all();

        ScriptedResponse answer = answer_for(received);
        // A release during the delay leaves the response as httplib made it, without the scripted
        // status or body.
        if (!sleep_unless_released(answer.delay)) {
            return;
        }
        if (answer.stall && answer.chunks.empty()) {
            stall_until_released();
            return;
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name, value);
        }
        // From here the first source that applies wins: body_file, shared_body, a declared_length
        // above the body's size, the plain body when there are no chunks, and last the chunks.
        if (!answer.body_file.empty()) {
            // Shared because the provider runs after this handler has returned, and httplib keeps
            // it in a std::function, which needs a copyable callable; an ifstream cannot be
            // copied.
            auto file = std::make_shared<std::ifstream>(answer.body_file, std::ios::binary);
            std::error_code error;
            const auto size = std::filesystem::file_size(answer.body_file, error);
            // A file whose size cannot be read is declared with length 0, which gives an empty
            // body under the scripted status.
            response.set_content_provider(
                error ? 0 : size, answer.content_type,
                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                    // httplib passes the bytes still to send as `length` and calls again from the
                    // new offset, so a file of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
                    constexpr size_t kPiece = 1 << 20;
                    std::string piece(std::min(length, kPiece), '\0');
                    file->seekg(static_cast<std::streamoff>(offset));
                    file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                    return file->gcount() > 0 &&
                           sink.write(piece.data(), static_cast<size_t>(file->gcount()));
                });
            return;
        }
        if (answer.shared_body) {
            // The provider's copy of the pointer keeps the string alive for the whole transfer,
            // even if the route is replaced meanwhile.
            auto body = answer.shared_body;
            response.set_content_provider(
                body->size(), answer.content_type,
                [body](size_t offset, size_t length, httplib::DataSink& sink) {
                    constexpr size_t kPiece = 1 << 20;
                    return sink.write(body->data() + offset, std::min(length, kPiece));
                });
            return;
        }
        if (answer.declared_length > answer.body.size()) {
            auto body = std::make_shared<std::string>(std::move(answer.body));
            response.set_content_provider(answer.declared_length, answer.content_type,
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              // With a 10-byte body and a declared length of 100,
                                              // the first call writes 10 bytes from offset 0; the
                                              // second comes with offset 10, fails the comparison
                                              // and returns false, which makes httplib give up the
                                              // connection.
                                              return offset < body->size() &&
                                                     sink.write(body->data() + offset,
                                                                body->size() - offset);
                                          });
            return;
        }
        if (answer.chunks.empty()) {
            response.set_content(answer.body, answer.content_type);
            return;
        }
        auto chunks = std::make_shared<ScriptedResponse>(std::move(answer));
        response.set_chunked_content_provider(
            chunks->content_type, [this, chunks](size_t, httplib::DataSink& sink) {
                std::size_t sent = 0;
                // Sends whole passes, at least one. Chunks of 4 bytes in total with `repeat_until`
                // at 10 go out three times, as `sent` becomes 4, 8 and 12.
                do {
                    for (const auto& chunk : chunks->chunks) {
                        // A release during a chunk delay or a failed write breaks the body off
                        // without its end marker. With no chunk delay, a release is not noticed
                        // here.
                        if (!sleep_unless_released(chunks->chunk_delay) ||
                            !sink.write(chunk.data(), chunk.size())) {
                            return false;
                        }
                        sent += chunk.size();
                    }
                } while (sent < chunks->repeat_until);
                if (chunks->stall) {
                    stall_until_released();
                }
                // Writes the closing empty chunk, by which the client knows that the body is
                // complete.
                sink.done();
                return true;
            });
    };
    auto handle = [answer_request](const httplib::Request& request, httplib::Response& response) {
        answer_request(request, response, parsed_parts(request));
    };
    // httplib routes HEAD through the Get handlers too, with the method still "HEAD", so this line
    // serves both.
    server_->Get(".*", handle);
    server_->Post(".*",
                  [answer_request](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& content) {
                      // The server object owns the request.
                      auto parts = read_post_body(const_cast<httplib::Request&>(request), content);
                      answer_request(request, response, std::move(parts));
                  });
    server_->Put(".*", handle);
    server_->Patch(".*", handle);
    server_->Delete(".*", handle);
    server_->Options(".*", handle);

    // Answers leave at once, as from a real server, not after a delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Thrown before the thread starts: the destructor does not run for a constructor that throws,
    // and destroying a joinable std::thread ends the program.
    if (port_ <= 0) {
        throw std::runtime_error("The fake HTTP server could not bind a port on 127.0.0.1.");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop that comes before the listening loop has started would be lost, and the
    // destructor would wait for that loop forever.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer() {
    // Handlers waiting in a stall or delay hold up the end of the listening loop, so they must be
    // let go before the join.
    release_stalls();
    server_->stop();
    thread_.join();
}

std::string FakeHttpServer::base_url() const {
    return fmt::format("http://127.0.0.1:{}", port_);
}

FakeHttpServer& FakeHttpServer::on(std::string method, std::string path,
                                   std::vector<ScriptedResponse> responses) {
    std::lock_guard lock(mutex_);
    // Scripting the same method and path again replaces the route and starts from its first
    // answer. The null handler marks a route with a list.
    routes_[{std::move(method), std::move(path)}] = Route{std::move(responses), 0, nullptr};
    return *this;
}

FakeHttpServer& FakeHttpServer::on(std::string method, std::string path,
                                   ScriptedResponse response) {
    return on(std::move(method), std::move(path), std::vector{std::move(response)});
}

FakeHttpServer& FakeHttpServer::on(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{std::move(method), std::move(path)}] = Route{{}, 0, std::move(handler)};
    return *this;
}

ScriptedResponse FakeHttpServer::answer_for(const ReceivedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto found = routes_.find({request.method, request.path});
        if (found == routes_.end()) {
            return not_scripted(request);
        }
        Route& route = found->second;
        if (!route.handler) {
            if (route.responses.empty()) {
                return not_scripted(request);
            }
            // With two responses, `next` goes 0, 1, 2 and the index 0, 1, 1.
            const std::size_t index = std::min(route.next, route.responses.size() - 1);
            route.next = index + 1;
            return route.responses[index];
        }
        handler = route.handler;
    }
    // Called on a copy and without the lock, so the handler may itself use requests() or on() of
    // this server. Calls for several requests can overlap.
    return handler(request);
}

std::vector<ReceivedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<ReceivedRequest> FakeHttpServer::requests(std::string_view method,
                                                      std::string_view path) const {
    std::vector<ReceivedRequest> matching;
    // The inner call locks and returns a copy, so matches can be moved out of it without touching
    // the log.
    for (auto& request : requests()) {
        if (request.method == method && request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts requests to all routes, unscripted ones included. A timeout of 0 just checks the
    // current count.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void FakeHttpServer::release_stalls() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a waiter between testing the flag and going to sleep cannot
        // miss the notification.
        released_ = true;
    }
    changed_.notify_all();
}

void FakeHttpServer::stall_until_released() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
}

// Returns true once the full time has passed. New requests notify `changed_` too, but the
// predicate sends the waiter back to sleep. After a release a positive duration returns false at
// once, while zero still returns true.
bool FakeHttpServer::sleep_unless_released(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        return true;
    }
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [&] { return released_; });
}

}  // namespace wim_dax::test
