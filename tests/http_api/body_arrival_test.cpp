// How much of a body the header gate holds a request for: the whole of a small one, the first
// bytes of a large one, nothing of one refused from its header or one that waits to be asked.
#include "http_api/body_arrival.h"

#include <gtest/gtest.h>

#include <string>

namespace wim_dax::http_api {
namespace {

// Checks the decision on plain strings, with no socket: the bytes received so far and the offset
// where the body starts go in, and whether to wait comes out.
TEST(BodyArrival, TheGateWaitsForASmallBodyWholeAndForTheStartOfALargeOne) {
    // Ends the header with its blank line, so the size of the returned string is the offset of the
    // first body byte.
    const auto head = [](const std::string& fields) {
        return "POST /v1/settings/patch HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
    };
    // Exactly the amount the gate asks of a large body. This much gives Streamed, and one byte
    // less, by substr(1), gives Waiting.
    const std::string big(kGateBodyBytes, 'x');
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    // Whole also stands for framing that cannot become valid, where more bytes would not help: two
    // lengths, `5x`, or a chunk of size 1 followed by `ab`, where `b` sits in the place of the
    // line end. By contrast `5` followed by `123` is merely two bytes short and waits. Chunks are
    // complete only after the blank line that closes the trailer, so `0` and one line end still
    // wait.
    const struct {
        const char* name;
        std::string header;
        std::string body;
        BodyArrival arrival;
    } cases[] = {
        {"no body", head(""), "", BodyArrival::Whole},
        {"a length of 0", head("Content-Length: 0\r\n"), "", BodyArrival::Whole},
        {"a length, all of it here", head("Content-Length: 5\r\n"), "12345", BodyArrival::Whole},
        {"a length, part of it here", head("content-length: 5\r\n"), "123", BodyArrival::Waiting},
        {"a length, none of it here", head("Content-Length: 5\r\n"), "", BodyArrival::Waiting},
        {"a large length, its start here", head("Content-Length: 1000000\r\n"), big,
         BodyArrival::Streamed},
        {"a large length, less than its start", head("Content-Length: 1000000\r\n"), big.substr(1),
         BodyArrival::Waiting},
        {"a client that waits to be asked", head("Content-Length: 5\r\nExpect: 100-Continue\r\n"),
         "", BodyArrival::Streamed},
        {"two lengths", head("Content-Length: 5\r\nContent-Length: 5\r\n"), "", BodyArrival::Whole},
        {"a length that is no number", head("Content-Length: 5x\r\n"), "", BodyArrival::Whole},
        {"chunks and a length", head(chunked + "Content-Length: 5\r\n"), "", BodyArrival::Whole},
        {"another coding", head("Transfer-Encoding: gzip\r\n"), "", BodyArrival::Whole},
        {"chunks, all of them", head(chunked), "5\r\n12345\r\n3;x=y\r\nabc\r\n0\r\n\r\n",
         BodyArrival::Whole},
        {"chunks with a trailer", head(chunked), "1\r\na\r\n0\r\nX-T: 1\r\n\r\n",
         BodyArrival::Whole},
        {"chunks, the last one's trailer not ended", head(chunked), "1\r\na\r\n0\r\n",
         BodyArrival::Waiting},
        {"chunks, one cut short", head(chunked), "5\r\n123", BodyArrival::Waiting},
        {"chunks, a size cut short", head(chunked), "1", BodyArrival::Waiting},
        {"chunks, the start of a large one", head(chunked), "FFFFF\r\n" + big,
         BodyArrival::Streamed},
        {"chunks, a size that is no number", head(chunked), "zz\r\n", BodyArrival::Whole},
        {"chunks, data past its size", head(chunked), "1\r\nab\r\n", BodyArrival::Whole},
        {"chunks, a size of too many digits", head(chunked), std::string(16, 'F') + "\r\n",
         BodyArrival::Whole},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_arrival(c.header + c.body, c.header.size()), c.arrival) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
