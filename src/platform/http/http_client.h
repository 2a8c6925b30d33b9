#pragma once

// A blocking HTTP client over libcurl: one request, one answer, within a time limit.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wim_dax::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One file of a multipart form upload.
struct MultipartFile {
    std::string field;
    std::string file_name;
    std::string content_type;
    std::string bytes;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    std::optional<MultipartFile> file;  // sent as multipart/form-data instead of `body`
    // For the whole exchange, from connecting to the end of the answer.
    std::chrono::milliseconds timeout{30'000};
};

struct HttpResponse {
    long status = 0;
    Headers headers;
    std::string body;
};

// Sends the request and waits for the whole answer. Any HTTP status is an answer; failing to
// connect, a time-out and a broken transfer are errors, described in one sentence.
std::expected<HttpResponse, std::string> send(const HttpRequest& request);

}  // namespace wim_dax::http
