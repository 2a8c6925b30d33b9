#pragma once

// Owners of libcurl's handles; the only code that knows libcurl's error style.

#include <memory>
#include <string>

#include <curl/curl.h>

namespace wim_dax::http {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct CurlMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// A new easy handle, after the process-wide initialisation libcurl needs once; none when
// libcurl cannot make one.
CurlEasy make_curl_easy();

// Adds one header line ("Name: value") to the list.
bool append_header(CurlList& list, const std::string& line);

}  // namespace wim_dax::http
