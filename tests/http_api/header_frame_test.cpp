// Where a request header ends, and which lines refuse it, at the edges the HTTP library itself
// has: a line of 8192 bytes with its CRLF is read, one more byte is not.
#include "http_api/header_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace wim_dax::http_api {
namespace {

using Kind = HeaderVerdict::Kind;

// Partial means that more bytes are needed, Whole that the blank line was reached, Refused that
// the bytes so far already rule the header out. An overlong line is therefore refused before its
// end arrives, as the rows without an end show.
TEST(HeaderFrame, AHeaderEndsOnlyAtAnEmptyCrlfLineAndEachLineIsHeldToTheLibrarysLimit) {
    const std::string start = "GET /v1/health HTTP/1.1\r\n";
    // The 5 bytes taken off are "X: " and the CRLF, so a size of 8192 holds 8187 letters. The size
    // must be at least 5, or the subtraction wraps around.
    const auto line_of = [](std::size_t size) {  // "X: a...a\r\n", `size` bytes in all
        return "X: " + std::string(size - 5, 'a') + "\r\n";
    };
    // Here 16 bytes are fixed: 5 for "GET /" and 11 for the version with its blank and CRLF. A
    // size of 8192 leaves 8176 letters.
    const auto request_line_of = [](std::size_t size) {
        return "GET /" + std::string(size - 16, 'a') + " HTTP/1.1\r\n";
    };
    // The status tells which limit was passed: 414 for the request line, 431 for a header line or
    // the whole header, 400 for a wrong line ending. It stays 0 where nothing is refused. An empty
    // request line counts as Whole, since the framing is judged here and not the request.
    const struct {
        const char* name;
        std::string received;
        Kind kind;
        int status;
    } cases[] = {
        {"nothing yet", "", Kind::Partial, 0},
        {"a request line only", start, Kind::Partial, 0},
        {"whole", start + "Host: 127.0.0.1\r\n\r\n", Kind::Whole, 0},
        {"whole, a body behind it", start + "\r\n{\"a\":1}\n\n", Kind::Whole, 0},
        {"a bare CR inside a line", start + "A: 1\rB: 2\r\n\r\n", Kind::Refused, 400},
        {"a bare CR inside the request line", "GET /\r HTTP/1.1\r\n\r\n", Kind::Refused, 400},
        {"an empty request line", "\r\n", Kind::Whole, 0},
        {"CR CR LF as the blank line", start + "\r\r\n", Kind::Refused, 400},
        {"an LF-only blank line", start + "X: y\r\n\n", Kind::Refused, 400},
        {"an LF-only header line", start + "X: y\n\r\n", Kind::Refused, 400},
        {"an LF-only request line", "GET / HTTP/1.1\nX: y\r\n\r\n", Kind::Refused, 400},
        {"a header line of 8192 bytes", start + line_of(8192) + "\r\n", Kind::Whole, 0},
        {"a header line of 8193 bytes", start + line_of(8193) + "\r\n", Kind::Refused, 431},
        {"8193 bytes of a line without end", start + std::string(8193, 'x'), Kind::Refused, 431},
        {"a request line of 8192 bytes", request_line_of(8192) + "\r\n", Kind::Whole, 0},
        {"a request line of 8193 bytes", request_line_of(8193) + "\r\n", Kind::Refused, 414},
        {"8193 bytes of a request line without end", std::string(8193, 'G'), Kind::Refused, 414},
        {"short lines past the whole header's limit",
         start +
             [] {
                 // Adds lines of 6 bytes until their sum is past `kHeaderLimit`. Each line is far
                 // below its own limit, so the refusal can come from the total alone.
                 std::string lines;
                 while (lines.size() <= kHeaderLimit) {
                     lines += "X: y\r\n";
                 }
                 return lines;
             }(),
         Kind::Refused, 431},
    };
    for (const auto& c : cases) {
        const HeaderVerdict verdict = judge_header(c.received);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.refusal.status, c.status) << c.name;
    }
    // The table compares statuses and not texts, so the sentence for a bare LF is checked once
    // here.
    EXPECT_EQ(judge_header(start + "X: y\n\n").refusal.message,
              "A request header line does not end with CRLF.");
}

// A header line the library would read under another name or value than the one written:
// refused, so that no check of Host, Origin or Transfer-Encoding can pass a header the route
// then reads otherwise.
TEST(HeaderFrame, AHeaderLineIsReadOnlyInTheFormTheLibraryReadsAsWritten) {
    const std::string start = "GET /v1/history HTTP/1.1\r\n";
    const std::string host = "Host: 127.0.0.1\r\n";
    // The sentences also show which check comes first. A folded line that has no colon is reported
    // as folded, and a blank before the colon as white space, not as a character outside the
    // name's alphabet.
    const std::string folded = "A request header line is folded onto the line before it.";
    const std::string spaced = "A request header name is followed by white space before its colon.";
    const std::string control = "A request header value holds a control character.";
    // The row with a NUL passes its length, 33 bytes, because a string made from a plain literal
    // would stop at the NUL. Tabs and bytes past ASCII are accepted in a value, while NUL,
    // vertical tab and DEL are refused. The last row has neither a colon nor a line end yet, so it
    // stays Partial.
    const struct {
        const char* name;
        std::string received;
        Kind kind;
        std::string message;
    } cases[] = {
        {"white space before the colon", start + "Host : evil.example\r\n\r\n", Kind::Refused,
         spaced},
        {"a second Host written so", start + host + "Host : evil.example\r\n\r\n", Kind::Refused,
         spaced},
        {"a tab before an Origin's colon", start + host + "Origin\t: http://evil\r\n\r\n",
         Kind::Refused, spaced},
        {"a Host folded onto the next line", start + "Host:\r\n evil.example\r\n\r\n",
         Kind::Refused, folded},
        {"a header folded with a tab", start + host + "\tHost: evil.example\r\n\r\n", Kind::Refused,
         folded},
        {"a Host cut at a NUL", start + std::string("Host: 127.0.0.1\0.evil.example\r\n\r\n", 33),
         Kind::Refused, control},
        {"chunked with a vertical tab", start + host + "Transfer-Encoding: chunked\v\r\n\r\n",
         Kind::Refused, control},
        {"a DEL in a value", start + host + "X: a\x7f\r\n\r\n", Kind::Refused, control},
        {"a line without a colon", start + host + "Host evil.example\r\n\r\n", Kind::Refused,
         "A request header line has no colon."},
        {"a name outside the token alphabet", start + host + "Ho(st): x\r\n\r\n", Kind::Refused,
         "A request header name holds a character that is not allowed."},
        {"an empty name", start + host + ": x\r\n\r\n", Kind::Refused,
         "A request header name holds a character that is not allowed."},
        {"tabs and spaces inside and around a value", start + host + "X:\t a\tb c \r\n\r\n",
         Kind::Whole, ""},
        {"bytes past ASCII in a value", start + host + "X: caf\xc3\xa9\r\n\r\n", Kind::Whole, ""},
        {"every token character in a name", start + host + "!#$%&'*+-.^_`|~09AZaz: x\r\n\r\n",
         Kind::Whole, ""},
        {"a line not yet whole is not judged", start + host + "Host ", Kind::Partial, ""},
    };
    for (const auto& c : cases) {
        const HeaderVerdict verdict = judge_header(c.received);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        // Whole and Partial verdicts must carry an empty message, so this comparison holds for
        // each row.
        EXPECT_EQ(verdict.refusal.message, c.message) << c.name;
        // These refusals concern the form of a line and share status 400, unlike the size limits
        // in the test above.
        if (c.kind == Kind::Refused) {
            EXPECT_EQ(verdict.refusal.status, 400) << c.name;
        }
    }
}

}  // namespace
}  // namespace wim_dax::http_api
