// A connection's reads on a real socket pair: what was received first, then the socket, and
// never past the request's deadline however steadily the client keeps sending.
#include "http_api/connection_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace wim_dax::http_api {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Owns both descriptors: the stream under test reads from `ends[0]`, and the test plays the client
// on `ends[1]`. Declare it before the stream, so that the stream is destroyed while the
// descriptors are still open.
struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

std::string read_some(ConnectionStream& stream, std::size_t size) {
    std::string out(size, '\0');
    const ssize_t got = stream.read(out.data(), out.size());
    // A closed connection (0) and a failed read (-1) both become an empty string. Tests that must
    // tell them apart call read() themselves.
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

TEST(HttpApiConnectionStream, WhatWasReceivedComesFirstAndWhatIsLeftStaysForTheNextRequest) {
    SocketPair pair;
    ConnectionStream stream(pair.ends[0], "GET / HTTP/1.1\r\n\r\nnext", 1s, Clock::now() + 5s);
    // The request takes 14 characters and two line ends of two bytes each, 18 in all, so the read
    // stops just before `next`.
    EXPECT_EQ(read_some(stream, 18), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(stream.take_unread(), "next");

    ASSERT_EQ(::send(pair.ends[1], "body", 4, 0), 4);
    // Two bytes are asked for but all four have left the socket. Unless take_unread() returned the
    // other two, they would be lost to the next request.
    EXPECT_EQ(read_some(stream, 2), "bo");
    EXPECT_EQ(stream.take_unread(), "dy") << "read from the socket, not yet taken";
    ::shutdown(pair.ends[1], SHUT_WR);
    EXPECT_EQ(read_some(stream, 4), "") << "the client closed";
}

TEST(HttpApiConnectionStream, ATricklingClientIsCutOffAtTheDeadline) {
    SocketPair pair;
    std::atomic<bool> stop = false;
    std::thread client([&] {
        while (!stop) {
            (void)::send(pair.ends[1], "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto started = Clock::now();
    // A byte comes about every 20 ms, far inside the 1 s allowed per read, so the deadline at 300
    // ms is what has to end the loop. Some 15 bytes fit in that time; asking for more than 3
    // leaves room for a slow machine.
    ConnectionStream stream(pair.ends[0], "", 1s, started + 300ms);
    char byte = 0;
    std::size_t bytes = 0;
    while (stream.read(&byte, 1) == 1) {
        ++bytes;
    }
    const auto took = Clock::now() - started;
    stop = true;
    // Joined before `pair` closes the descriptors the thread sends on; destroying a thread that is
    // still joinable would end the process.
    client.join();
    EXPECT_GT(bytes, 3u) << "each read came in time";
    EXPECT_GE(took, 300ms);
    // A hang guard, ten times the deadline: the per-read timeout alone would never end it.
    EXPECT_LT(took, 3s);
}

TEST(HttpApiConnectionStream, ASilentClientWaitsOnlyThePerReadTimeout) {
    SocketPair pair;
    const auto started = Clock::now();
    ConnectionStream stream(pair.ends[0], "", 200ms, started + 10s);
    char byte = 0;
    // -1 and not 0, so a client that says nothing is told apart from one that has closed.
    EXPECT_EQ(stream.read(&byte, 1), -1);
    EXPECT_LT(Clock::now() - started, 3s) << "a hang guard, far below the 10 s deadline";
}

}  // namespace
}  // namespace wim_dax::http_api
