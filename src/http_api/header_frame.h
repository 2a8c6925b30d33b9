#pragma once

// A request header judged as the HTTP library will read it, so that a connection reaches a
// worker only when the library can parse its header from the bytes already received. The
// library splits lines at LF, takes a line for a header only when it ends with CRLF (it skips
// any other and reads on), ends the header at the first empty CRLF line and fails a line
// longer than its limit only once the line has been read whole. Here a line of the other
// kind, or one with a CR inside it, is refused, and a line is held to the limit before its
// end arrives. A header line must also be read by the library as it is written: one folded
// onto the line before, one without a colon, a name with white space or another character
// outside its alphabet, and a value with a control character (the library cuts a value at a
// NUL) are refused.

#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::http_api {

// The library's own limit of one line, its CRLF included, for the request line and headers.
inline constexpr std::size_t kHeaderLineLimit = 8192;
// The whole header, from the request line to the empty line.
inline constexpr std::size_t kHeaderLimit = 64 * 1024;

struct HeaderRefusal {
    int status = 0;
    std::string_view reason;
    std::string message;
};

struct HeaderVerdict {
    enum class Kind { Partial, Whole, Refused };
    Kind kind = Kind::Partial;
    HeaderRefusal refusal;  // when refused
    std::size_t size = 0;   // when whole: the header's bytes, its empty line included
};

HeaderVerdict judge_header(std::string_view received);

// Writes `refusal` as a whole answer without waiting: the client may be slow, and its answer
// is best effort. The caller closes the socket.
void send_refusal(int socket, const HeaderRefusal& refusal);

}  // namespace wim_dax::http_api
