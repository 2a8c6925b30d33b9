/*
 * Drives a browser by sending JSON over HTTP to a chromedriver process that it starts itself.
 * start() launches the driver, opens the session and records its id and DevTools port; the later
 * commands build their paths from that id. They all go through request(), which turns transport
 * failures and error replies into the error string, so callers mostly pass its result on.
 */
#include "support/webdriver_client.h"

#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/core.h>

#include "support/build_paths.h"
#include "support/free_ports.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

// Gathers six bits per digit and emits a byte as soon as eight are there. For "TW" the digits are
// 19 and 22: bits becomes 19 * 64 + 22 = 1238 with count 12, and 1238 >> 4 = 77 is the byte "M",
// with four bits left over.
std::string decode_base64(const std::string& text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto digit =
            std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                .find(c);
        if (digit == std::string_view::npos) {
            // Line breaks and the "=" padding are not digits and add no bits. "TQ==" therefore
            // gives one byte, and its four spare bits are dropped at the end.
            continue;
        }
        // Used bits are not cleared: they shift out at the top of the unsigned value, and the mask
        // below picks just the current byte.
        bits = bits << 6 | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

using namespace std::chrono_literals;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl may deliver one reply in several pieces, none of them null-terminated, so each is
// appended by length. Returning a different count would make libcurl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The flags of a quiet, headless browser that reaches nothing outside this machine.
nlohmann::json chromium_arguments(const std::filesystem::path& profile) {
    return {"--headless=new",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + profile.string()};
}

}  // namespace

std::expected<std::unique_ptr<WebDriverSession>, std::string> WebDriverSession::start(
    const std::filesystem::path& profile) {
    const auto port = free_loopback_ports(1).at(0);
    auto driver = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"chromedriver", fmt::format("--port={}", port)});
    // A request sent before the driver listens would be refused, so its own start message is
    // awaited.
    if (!driver->started() || !driver->wait_for_output("started successfully", 60s)) {
        return std::unexpected("chromedriver did not start: " + driver->output());
    }
    // The session owns the driver from here on, so an error return below also destroys the driver
    // object. The constructor is private, which rules out make_unique.
    std::unique_ptr<WebDriverSession> session(new WebDriverSession(std::move(driver), port));
    // nlohmann turns each brace list of string-keyed pairs into an object. The logging preference
    // asks for console entries of every level, which console() reads later.
    const nlohmann::json capabilities{
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions",
             {{"binary", WIM_DAX_TIED_CHROMIUM}, {"args", chromium_arguments(profile)}}},
            {"goog:loggingPrefs", {{"browser", "ALL"}}}}}}}};
    auto created = session->request("POST", "/session", capabilities);
    if (!created) {
        return std::unexpected(created.error());
    }
    // The id is stored only after success, since the destructor takes a non-empty id to mean that
    // there is a session to delete.
    session->session_ = (*created)["sessionId"].get<std::string>();
    // "localhost:PORT", where the browser answers on 127.0.0.1.
    const std::string address = created->value(
        nlohmann::json::json_pointer("/capabilities/goog:chromeOptions/debuggerAddress"),
        std::string());
    // For "localhost:40123" the text after the last colon gives 40123. Without an address the
    // string is empty, no colon is found and devtools_port_ stays 0.
    if (const auto colon = address.rfind(':'); colon != std::string::npos) {
        session->devtools_port_ = static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)));
    }
    return session;
}

WebDriverSession::~WebDriverSession() {
    // The members are destroyed after this body, so driver_ is still there to answer. A failure
    // has nowhere to go from a destructor and is dropped.
    if (!session_.empty()) {
        (void)request("DELETE", "/session/" + session_, nullptr);
    }
}

namespace {

// Keeps the error and drops the value, for commands whose reply carries nothing the caller needs.
std::expected<void, std::string> done(const std::expected<nlohmann::json, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

}  // namespace

std::expected<void, std::string> WebDriverSession::add_start_script(const std::string& source) {
    return done(devtools("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}));
}

std::expected<nlohmann::json, std::string> WebDriverSession::devtools(
    const std::string& command, const nlohmann::json& params) {
    // This path is chromedriver's own extension, not part of the WebDriver standard.
    return request("POST", "/session/" + session_ + "/goog/cdp/execute",
                   {{"cmd", command}, {"params", params}});
}

std::expected<void, std::string> WebDriverSession::navigate(const std::string& url) {
    return done(request("POST", "/session/" + session_ + "/url", {{"url", url}}));
}

std::expected<nlohmann::json, std::string> WebDriverSession::run(const std::string& body) {
    // The async endpoint passes its completion callback as the last argument and answers once that
    // is called. The body needs its own `return`: "return 1 + 1;" yields 2. An exception in it
    // arrives as a successful result of the form {"thrown": "..."}, so callers have to look for
    // that key.
    const auto script =
        "const done = arguments[arguments.length - 1];"
        "(async () => {" +
        body + "})().then(done, (e) => done({ thrown: String(e) }));";
    return request("POST", "/session/" + session_ + "/execute/async",
                   {{"script", script}, {"args", nlohmann::json::array()}});
}

std::expected<void, std::string> WebDriverSession::screenshot(const std::filesystem::path& png) {
    const auto shot = request("GET", "/session/" + session_ + "/screenshot", nullptr);
    if (!shot) {
        return std::unexpected(shot.error());
    }
    if (!shot->is_string()) {
        return std::unexpected("the screenshot is no text: " + shot->dump());
    }
    std::ofstream(png, std::ios::binary) << decode_base64(shot->get<std::string>());
    return {};
}

std::expected<nlohmann::json, std::string> WebDriverSession::console() {
    return request("POST", "/session/" + session_ + "/se/log", {{"type", "browser"}});
}

std::expected<void, std::string> WebDriverSession::save_screenshot(
    const std::filesystem::path& path) {
    const auto image = request("GET", "/session/" + session_ + "/screenshot", nullptr);
    if (!image) {
        return std::unexpected(image.error());
    }
    // The encoded text goes to a file beside the target, and the && chain removes that file only
    // after base64 has succeeded.
    const auto encoded = path.string() + ".base64";
    std::ofstream(encoded) << image->get<std::string>();
    const auto decoded = run_process(
        {"sh", "-c",
         fmt::format("base64 -d '{}' > '{}' && rm '{}'", encoded, path.string(), encoded)});
    if (decoded.exit_code != 0) {
        return std::unexpected("the screenshot did not decode: " + decoded.output);
    }
    return {};
}

std::expected<nlohmann::json, std::string> WebDriverSession::request(const std::string& method,
                                                                     const std::string& path,
                                                                     const nlohmann::json& body) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    const auto url = fmt::format("http://127.0.0.1:{}{}", port_, path);
    // A null body becomes an empty string, and only POST sends one at all.
    const auto text = body.is_null() ? std::string() : body.dump();
    std::string answer;
    const std::unique_ptr<curl_slist, HeaderDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    if (method == "POST") {
        // libcurl keeps this pointer without copying the text, so `text` has to outlive
        // curl_easy_perform.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    // CURLE_OK only means that a reply arrived; its HTTP status is checked separately below.
    if (const auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
        return std::unexpected(fmt::format("{} {}: {}", method, path, curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Parsing without exceptions turns an answer that is not JSON into a discarded value, which
    // fails is_object() and ends up in the error with the raw answer.
    const auto reply = nlohmann::json::parse(answer, nullptr, false);
    // A WebDriver error comes with a 4xx or 5xx status.
    if (status >= 400 || !reply.is_object() || !reply.contains("value")) {
        return std::unexpected(fmt::format("{} {}: {} {}", method, path, status, answer));
    }
    // `reply` is const, so operator[] cannot add a missing key; the contains() check above is what
    // makes this lookup valid.
    return reply["value"];
}

}  // namespace wim_dax::test
