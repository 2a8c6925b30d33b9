/*
 * Performs HTTP requests with libcurl and lets the caller pull the answer piece by piece.
 * Client::send makes one send_once call per hop and follows redirects itself. send_once sets up an
 * easy handle and drives it just until the final headers are known, then wraps the Transfer in a
 * Response. From then on the body advances only while next_chunk, or read_all through it, drives
 * the transfer on the calling thread. curl's callbacks fill the same Transfer that the Response
 * reads from.
 */
#include "platform/http/http_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include <fmt/core.h>

#include "platform/http/curl_handles.h"
#include "platform/http/loopback.h"

namespace wim_dax::http {
namespace detail {

// Threads arriving together wait here until the first has finished the set-up, so none goes on to
// create a handle too early.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace detail

namespace {

// How often a waiting transfer looks at its cancel flag.
constexpr int kPollMilliseconds = 100;
constexpr long kReceiveBufferBytes = 512L * 1024;
constexpr long kMaxRedirects = 10;
// Compared before a piece is appended, so the buffer can exceed these 4194304 bytes by one piece.
constexpr std::size_t kPendingCap = 4 * 1024 * 1024;

// Header names ignore case: "Content-Type" equals "content-type". The unsigned parameters keep
// tolower defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Other 3xx answers, such as 300 and 304, go to the caller as they are.
bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// One hop's handles, buffers and parse state. curl keeps raw pointers to this object, its error
// buffer and its request body, so it lives on the heap and stays at one address when the Response
// owning it is moved.
struct Response::Transfer {
    detail::EasyHandle easy;
    detail::MultiHandle multi;
    detail::HeaderList header_list;
    std::string request_body;
    CancelToken cancel;
    // Borrowed from the client's options, not owned.
    const ConnectionCheck* connection_check = nullptr;
    std::optional<std::string> refusal;

    char error_buffer[CURL_ERROR_SIZE] = {};
    std::string pending;  // body bytes received and not yet handed out
    std::string handed;   // the piece last handed out
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;

    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The block_ fields collect the header block being read; `status` and `headers` receive it
    // once it proves to be a final one.
    int block_status = 0;
    Headers block_headers;
    bool headers_complete = false;
    int status = 0;
    Headers headers;

    // The easy handle has to leave the multi handle before either is cleaned up, and this body
    // runs before the members are destroyed.
    ~Transfer() {
        if (multi && easy) {
            curl_multi_remove_handle(multi.get(), easy.get());
        }
    }

    // A request without a token is never cancelled.
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    Error error_of(CURLcode code) const {
        // After a refusal curl merely reports that a callback aborted, so the check's own reason
        // goes first.
        if (refusal) {
            return Error{ErrorKind::Refused, *refusal};
        }
        const std::string detail =
            error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        const ErrorKind kind =
            code == CURLE_OPERATION_TIMEDOUT ? ErrorKind::TimedOut : ErrorKind::Transport;
        return Error{kind, detail};
    }

    // Interim 1xx blocks are passed over: after "100 Continue" the wait goes on, and the next
    // status line clears what was collected. A 200 or 404 block is published.
    void finish_header_block() {
        if (block_status / 100 == 1) {
            return;
        }
        status = block_status;
        headers = std::move(block_headers);
        headers_complete = true;
    }

    void take_header_line(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            block_headers.clear();
            const auto space = line.find(' ');
            block_status = 0;
            // In "HTTP/1.1 404 Not Found" the first space is at index 8, so the three characters
            // from index 9 give 404. If no number can be read, the status stays 0.
            if (space != std::string_view::npos) {
                const auto code = line.substr(space + 1, 3);
                std::from_chars(code.data(), code.data() + code.size(), block_status);
            }
            return;
        }
        const auto content = trim(line);
        if (content.empty()) {
            finish_header_block();
            return;
        }
        // Only the first colon separates: "Host: a:80" becomes "Host" and "a:80". A line without a
        // colon is dropped.
        const auto colon = content.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        block_headers.emplace_back(std::string(trim(content.substr(0, colon))),
                                   std::string(trim(content.substr(colon + 1))));
    }

    // curl calls this once a connection is ready and before it sends the request, so a refused
    // peer never receives the headers or body.
    static int on_connected(void* self, char* remote_address, char* local_address, int remote_port,
                            int local_port) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->refusal = transfer->connection_check->refusal(
            {.local_address = local_address,
             .local_port = static_cast<std::uint16_t>(local_port),
             .remote_address = remote_address,
             .remote_port = static_cast<std::uint16_t>(remote_port)});
        return transfer->refusal ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        static_cast<Transfer*>(self)->take_header_line(std::string_view(data, size * count));
        return size * count;
    }

    // Gathers pieces until the consumer takes them; beyond the cap the transfer waits inside
    // curl, so a slow consumer never makes the buffer grow.
    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        if (transfer->pending.size() >= kPendingCap) {
            transfer->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Body bytes can only follow the final headers, so anyone waiting for those may stop.
        transfer->headers_complete = true;
        transfer->pending.append(data, size * count);
        return size * count;
    }

    // Runs the transfer until `ready` holds or it ends; a raised cancel flag ends it.
    template <typename Ready>
    std::expected<void, Error> drive(Ready ready) {
        // `ready` is tested before the cancel flag, so data already buffered is still delivered
        // after a cancellation.
        while (!ready() && !done) {
            if (cancelled()) {
                return std::unexpected(Error{ErrorKind::Cancelled, "The request was cancelled."});
            }
            int running = 0;
            if (const CURLMcode code = curl_multi_perform(multi.get(), &running);
                code != CURLM_OK) {
                return std::unexpected(Error{ErrorKind::Transport, curl_multi_strerror(code)});
            }
            int queued = 0;
            // The multi handle holds a single transfer, so a DONE message can only be about this
            // one. Its result has to be copied here, as the message does not outlast the handle's
            // clean-up.
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done = true;
                    result = message->data.result;
                }
            }
            if (ready() || done) {
                break;
            }
            // Returns early on network activity; otherwise the timeout bounds how long a raised
            // cancel flag goes unnoticed.
            curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
        // A failure is held back while `ready` holds. If a connection breaks after some body bytes
        // arrived, next_chunk first hands those out and reports the error on the following call.
        if (done && result != CURLE_OK && !ready()) {
            return std::unexpected(error_of(result));
        }
        return {};
    }
};

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const {
    return transfer_->status;
}

std::optional<std::uint64_t> Response::content_length() const {
    // curl reports -1 when the length is unknown, for instance with a chunked answer.
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : transfer_->headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::expected<std::optional<std::string_view>, Error> Response::next_chunk() {
    Transfer& t = *transfer_;
    if (auto driven = t.drive([&] { return !t.pending.empty(); }); !driven) {
        return std::unexpected(driven.error());
    }
    // drive came back without data or error, so the transfer has ended: an empty optional marks
    // the end of the body.
    if (t.pending.empty()) {
        if (t.result != CURLE_OK) {
            return std::unexpected(t.error_of(t.result));
        }
        return std::optional<std::string_view>();
    }
    // Swapping avoids a copy and lets both strings keep their capacity. The returned view points
    // into `handed`, so it is valid only until the next call.
    t.handed.swap(t.pending);
    t.pending.clear();
    // curl_easy_pause may deliver the held-back piece through on_body before it returns. `pending`
    // must therefore be empty by now, or the piece would be refused again, and `paused` is reset
    // first so that a new pause is not overwritten.
    if (t.paused) {
        t.paused = false;
        curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
    return std::optional<std::string_view>(t.handed);
}

std::expected<std::string, Error> Response::read_all(std::size_t limit) {
    std::string body;
    while (true) {
        auto chunk = next_chunk();
        if (!chunk) {
            return std::unexpected(chunk.error());
        }
        if (!*chunk) {
            return body;
        }
        // body.size() never exceeds `limit`, so the subtraction cannot wrap. With a limit of 10
        // and 8 bytes read, a piece of 2 fits and one of 3 fails. Comparing the sum instead could
        // overflow for a huge limit.
        if ((*chunk)->size() > limit - body.size()) {
            return std::unexpected(Error{
                ErrorKind::Transport, fmt::format("The answer is longer than {} bytes.", limit)});
        }
        body.append(**chunk);
    }
}

std::optional<std::string> Response::redirect_url() const {
    if (!is_followed_redirect(transfer_->status)) {
        return std::nullopt;
    }
    // curl resolves a relative Location against the request's URL. The string belongs to the easy
    // handle, hence the copy.
    char* location = nullptr;
    if (curl_easy_getinfo(transfer_->easy.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr) {
        return std::nullopt;
    }
    return std::string(location);
}

Client::Client(ClientOptions options) : options_(std::move(options)) {}

namespace {

// The request a redirect answer leads to: 303, and 301 or 302 after a POST, continue as GET
// without the body, as browsers and libcurl do; credentials stay behind on another origin.
Request redirected(const Request& request, int status, std::string location) {
    Request next = request;
    // HEAD stays HEAD even after a 303. 307 and 308 repeat method and body, and so does a DELETE
    // answered with 301 or 302.
    if (request.method != "HEAD" &&
        (status == 303 || ((status == 301 || status == 302) && request.method == "POST"))) {
        next.method = "GET";
        next.body.clear();
    }
    // Headers dropped here stay dropped: the next hop is built from this request, so a redirect
    // back to the first origin does not restore them. The comparison must come before `location`
    // is moved from.
    if (url_origin(location) != url_origin(request.url)) {
        std::erase_if(next.headers, [](const Header& header) { return header.sensitive; });
    }
    next.url = std::move(location);
    return next;
}

}  // namespace

std::expected<Response, Error> Client::send(Request request) const {
    // Each hop gets a fresh Transfer, so the timeouts start again and the connection check applies
    // to every hop. The cancel token is copied along with the request.
    for (long redirects = 0;; ++redirects) {
        auto response = send_once(request);
        if (!response || !options_.follow_redirects) {
            return response;
        }
        auto location = response->redirect_url();
        if (!location) {
            return response;
        }
        // Ten redirects are followed, which makes up to eleven requests; a redirect in the
        // eleventh answer is the error.
        if (redirects == kMaxRedirects) {
            return std::unexpected(
                Error{ErrorKind::Transport,
                      fmt::format("Maximum ({}) redirects followed", kMaxRedirects)});
        }
        request = redirected(request, response->status(), std::move(*location));
    }
}

std::expected<Response, Error> Client::send_once(const Request& request) const {
    detail::ensure_curl_initialised();
    auto transfer = std::make_unique<Response::Transfer>();
    transfer->easy.reset(curl_easy_init());
    transfer->multi.reset(curl_multi_init());
    if (!transfer->easy || !transfer->multi) {
        return std::unexpected(Error{ErrorKind::Transport, "The HTTP client could not start."});
    }
    transfer->cancel = request.cancel;
    CURL* easy = transfer->easy.get();

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirect targets pass through here as well, so a Location with another scheme, such as file,
    // fails.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Response::Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Response::Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // Redirects are followed by send(), which knows which headers are credentials.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Our own servers on this computer are reached directly, whatever the proxy variables say.
    if (!options_.use_proxy || is_loopback_url(request.url)) {
        // "*" matches every host and so switches the proxy off for this hop.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    if (options_.connect_timeout) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connect_timeout->count()));
    }
    if (options_.total_timeout) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options_.total_timeout->count()));
    }
    if (options_.stall_timeout.count() > 0) {
        // curl counts this in whole seconds and takes 0 as no limit, so half a second is raised to
        // 1 while 2.5 seconds become 2. The transfer fails after staying below 1 byte per second
        // for that long.
        const long seconds = std::max<long>(
            1,
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::seconds>(options_.stall_timeout).count()));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (!options_.user_agent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    }
    if (options_.connection_check != nullptr) {
        transfer->connection_check = options_.connection_check;
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Response::Transfer::on_connected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer.get());
    }
    if (request.method == "HEAD") {
        // Without this curl would wait for a body that a HEAD answer never carries.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST" || request.method == "DELETE") {
        if (request.method == "DELETE") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
        // POSTFIELDS does not copy, and the transfer can outlive `request`, so the Transfer keeps
        // its own copy. The explicit size lets the body contain zero bytes.
        transfer->request_body = request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer->request_body.size()));
    } else if (request.method == "DELETE") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else if (request.method != "GET") {
        return std::unexpected(
            Error{ErrorKind::Transport, fmt::format("Unsupported method {}.", request.method)});
    }
    for (const auto& header : request.headers) {
        const std::string line = fmt::format("{}: {}", header.name, header.value);
        curl_slist* extended = curl_slist_append(transfer->header_list.get(), line.c_str());
        if (extended == nullptr) {
            return std::unexpected(Error{ErrorKind::Transport, "Out of memory for headers."});
        }
        // The append normally returns the head already owned, so ownership is given up first;
        // reset alone would free the list just extended. On failure above, the old list is still
        // owned and gets freed with the Transfer.
        transfer->header_list.release();
        transfer->header_list.reset(extended);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list.get());

    curl_multi_add_handle(transfer->multi.get(), easy);
    Response::Transfer& t = *transfer;
    // Returns as soon as the final headers are in, possibly with the first body bytes already in
    // `pending`. A failure after that point surfaces in next_chunk.
    if (auto started = t.drive([&] { return t.headers_complete; }); !started) {
        return std::unexpected(started.error());
    }
    if (!t.headers_complete) {
        // Ended without a final block, e.g. a HEAD answer whose block curl closed itself.
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        t.status = static_cast<int>(code);
        t.headers = std::move(t.block_headers);
        t.headers_complete = true;
    }
    return Response(std::move(transfer));
}

}  // namespace wim_dax::http
