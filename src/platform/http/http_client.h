#pragma once

// The program's HTTP client over libcurl: one request at a time per response object, bodies
// handed out chunk by chunk as they arrive, a cancel flag that ends even a silent transfer, and
// credentials (every header marked sensitive) that never follow a redirect to another origin.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::http {

// The two ends of a connection the client has made, addresses as text ("127.0.0.1", "::1").
struct ConnectionEnds {
    std::string local_address;
    std::uint16_t local_port = 0;
    std::string remote_address;
    std::uint16_t remote_port = 0;
};

// Judges each connection once it stands and before any byte of the request goes out on it, so
// what is judged is the very connection the request then travels.
class ConnectionCheck {
public:
    virtual ~ConnectionCheck() = default;
    // None lets the request go; otherwise why it must not, which the request fails with.
    virtual std::optional<std::string> refusal(const ConnectionEnds& ends) const = 0;
};

struct ClientOptions {
    std::optional<std::chrono::milliseconds> connect_timeout;  // none: no limit of our own
    std::optional<std::chrono::milliseconds> total_timeout;    // sending until the body's end
    bool follow_redirects = true;                              // at most 10
    // False: no proxy at all, neither a configured one nor one from the environment.
    bool use_proxy = true;
    // A transfer that receives no byte for this long fails; zero disables the check.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(60);
    std::string user_agent;
    // Asked about every connection; it must outlive the client's requests.
    const ConnectionCheck* connection_check = nullptr;
};

struct Header {
    std::string name;
    std::string value;
    // A credential: never logged, and dropped when a redirect leads to another origin.
    bool sensitive = false;
};

using CancelToken = std::shared_ptr<const std::atomic<bool>>;

struct Request {
    std::string method = "GET";  // GET, HEAD, POST or DELETE
    std::string url;
    std::vector<Header> headers;
    std::string body;  // POST and DELETE only
    // Raised: the request ends within a tenth of a second with ErrorKind::Cancelled.
    CancelToken cancel;
};

// Refused: the connection check kept the request from going out.
enum class ErrorKind { Transport, TimedOut, Cancelled, Refused };

struct Error {
    ErrorKind kind = ErrorKind::Transport;
    std::string message;
};

// The canonical reason phrase of a status ("Not Found"); empty for codes without one.
std::string_view reason_phrase(int status);
// The status with its canonical reason: "404 Not Found", or "599" alone.
std::string status_text(int status);
// As an error shows it: "404 Not Found", or "599 <unknown status code>".
std::string status_with_reason(int status);

// The longest body read_all takes by default: far above any answer read whole.
inline constexpr std::size_t kBodyLimit = 64 * 1024 * 1024;

class Response {
public:
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    int status() const;
    // The body length the answer declares, when it declares one exactly.
    std::optional<std::uint64_t> content_length() const;
    // The first header of that name in the final answer, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;

    // The next piece of the body, or none at its end. The view stays valid until the next call.
    std::expected<std::optional<std::string_view>, Error> next_chunk();
    // The rest of the body as one text; a body longer than `limit` bytes is an error.
    std::expected<std::string, Error> read_all(std::size_t limit = kBodyLimit);

    // Where a redirect answer points, made absolute; none for other answers.
    std::optional<std::string> redirect_url() const;

private:
    friend class Client;
    struct Transfer;
    explicit Response(std::unique_ptr<Transfer> transfer);
    std::unique_ptr<Transfer> transfer_;
};

class Client {
public:
    explicit Client(ClientOptions options = {});

    // Sends the request and waits for the final answer's status and headers; the body is read
    // through the response. A status of any value is an answer, not an error.
    std::expected<Response, Error> send(Request request) const;

    const ClientOptions& options() const { return options_; }

private:
    // One exchange, never following a redirect.
    std::expected<Response, Error> send_once(const Request& request) const;

    ClientOptions options_;
};

// Scheme, host and port of a URL in lower case ("https://example.org:443"); none when the text
// does not parse as an absolute http or https URL.
std::optional<std::string> url_origin(std::string_view url);

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;              // as written, percent-encoding kept
    bool has_credentials = false;  // a user name or password before the host
};
std::optional<UrlParts> parse_url(std::string_view url);

// `reference` resolved against the absolute URL `base` as a browser resolves a link ("/" gives
// the root without query or fragment); none when either does not parse.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace wim_dax::http
