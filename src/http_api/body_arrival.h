#pragma once

// How much of a request's body has come with its header, as the header gate judges it before
// a worker takes the request, so that no worker waits on a client it could have been spared:
// a body of a few KiB is read whole at the gate; the rest of a larger one, or the body of a
// client that waits to be told to send it (Expect: 100-continue), is read by the worker as it
// comes. A request whose framing the dispatch refuses goes on as it is, to be refused at once.

#include <cstddef>
#include <string_view>

namespace wim_dax::http_api {

// The most of a body the gate reads before a worker takes the rest.
inline constexpr std::size_t kGateBodyBytes = 16 * 1024;

enum class BodyArrival {
    Waiting,   // more of it is on its way to the gate
    Whole,     // every byte of it is here, or there is none to wait for
    Streamed,  // the worker reads the rest
};

// `received` starts with a whole request header of `header_size` bytes.
BodyArrival body_arrival(std::string_view received, std::size_t header_size);

}  // namespace wim_dax::http_api
