#pragma once

// One whole exchange with a local recognition server: the status and the body read to its end,
// with failures worded so that the restart rule can tell a dead server from an answer.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace wim_dax::stt::servers {

struct ServerAnswer {
    int status = 0;
    std::string body;
};

struct ExchangeError {
    bool answered = false;  // the status arrived
    std::string message;
    int status = 0;  // set when the status itself is the failure
};

// The request is sent with `client`; a body longer than `max_body` bytes is a read failure.
std::expected<ServerAnswer, ExchangeError> exchange(const http::Client& client,
                                                    http::Request request, std::size_t max_body);

// "HTTP 404 Not Found for url (...)".
std::string status_error(int status, std::string_view url);

// Letters, digits and "-._~" stay; every other byte becomes "%" and two upper-case digits.
std::string percent_encode(std::string_view text);

// The URL without any trailing "/".
std::string without_trailing_slashes(std::string_view url);

}  // namespace wim_dax::stt::servers
