#include "platform/http/http_client.h"

#include <fmt/core.h>

#include "platform/http/curl_handle.h"

namespace wim_dax::http {
namespace {

size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t append_header_line(char* data, size_t size, size_t count, void* user) {
    std::string_view line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        auto value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string_view::npos ? std::string_view()
                                                : value.substr(first, last - first + 1);
        static_cast<Headers*>(user)->emplace_back(std::string(line.substr(0, colon)),
                                                  std::string(value));
    }
    return size * count;
}

std::expected<CurlMime, std::string> make_form(CURL* curl, const MultipartFile& file) {
    CurlMime form(curl_mime_init(curl));
    curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
    if (part == nullptr || curl_mime_name(part, file.field.c_str()) != CURLE_OK ||
        curl_mime_filename(part, file.file_name.c_str()) != CURLE_OK ||
        curl_mime_type(part, file.content_type.c_str()) != CURLE_OK ||
        curl_mime_data(part, file.bytes.data(), file.bytes.size()) != CURLE_OK) {
        return std::unexpected(std::string("The upload form could not be built."));
    }
    return form;
}

}  // namespace

std::expected<HttpResponse, std::string> send(const HttpRequest& request) {
    CurlEasy curl = make_curl_easy();
    if (!curl) {
        return std::unexpected(std::string("The HTTP client could not be created."));
    }
    CurlList headers;
    for (const auto& [name, value] : request.headers) {
        if (!append_header(headers, name + ": " + value)) {
            return std::unexpected(std::string("The request headers could not be built."));
        }
    }
    CurlMime form;
    if (request.file) {
        auto built = make_form(curl.get(), *request.file);
        if (!built) {
            return std::unexpected(built.error());
        }
        form = std::move(*built);
    }

    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, append_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
    if (form) {
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
    } else if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        return std::unexpected(fmt::format("{} {} failed: {}.", request.method, request.url,
                                           *error_text ? error_text : curl_easy_strerror(code)));
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace wim_dax::http
