/*
 * Creates libcurl easy handles and grows header lists.
 */
#include "platform/http/curl_handle.h"

#include <mutex>

namespace wim_dax::http {

CurlEasy make_curl_easy() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

bool append_header(CurlList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) {
        return false;
    }
    // Appending usually returns the same head, so reset without release would free the list.
    list.release();
    list.reset(extended);
    return true;
}

}  // namespace wim_dax::http
