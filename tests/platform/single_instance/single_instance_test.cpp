/*
 * Checks that one instance runs per identifier and runtime directory, and that later launches hand
 * it their arguments over a Unix socket. claim_single_instance() either makes the caller the
 * primary, with a server that passes requests to the handler, or delivers the request and reports
 * it as handed over. The tests that open a socket work in a temporary home, which keeps them apart
 * from a real instance.
 */
#include "platform/single_instance/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/posix/write_all.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::single_instance {
namespace {

using namespace std::chrono_literals;

// What the running instance was handed.
class Received {
public:
    // The handler can run on another thread than the test's, hence the lock. The closure holds
    // this, so the object must be declared before the claims that use it and so outlive their
    // servers.
    RequestHandler handler() {
        return [this](InstanceRequest request) {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            arrived_.notify_all();
        };
    }
    // Returns a copy, so the caller can read it without the lock.
    std::vector<InstanceRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<InstanceRequest> requests_;
};

SingleInstanceOptions options_in(const test::TempHome& home) {
    return {"com.example.test", home.runtime_dir()};
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirst) {
    test::TempHome home;
    Received received;
    auto first = claim_single_instance(options_in(home), {{"wim_dax"}, "/"}, received.handler());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->outcome, ClaimOutcome::Primary);

    const auto socket = home.runtime_dir() / "com.example.test.sock";
    struct stat status {};
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    // The mask leaves the permission bits without the file type; 0600 is reading and writing for
    // the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The empty and the non-ASCII argument must arrive unchanged and in their places.
    const InstanceRequest second_request{{"/usr/bin/wim_dax", "--toggle-transcription", "", "ü"},
                                         "/home/someone/work"};
    auto second = claim_single_instance(options_in(home), second_request, received.handler());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->outcome, ClaimOutcome::HandedOver);
    EXPECT_EQ(second->server, nullptr);
    const auto requests = received.requests();
    ASSERT_EQ(requests.size(), 1u) << "delivered before the second launch is answered";
    EXPECT_EQ(requests[0].args, second_request.args);
    EXPECT_EQ(requests[0].cwd, second_request.cwd);

    // Ending the server removes the socket file, so the next claim finds no instance and becomes
    // the primary.
    first->server.reset();
    EXPECT_NE(::stat(socket.c_str(), &status), 0) << "the socket goes with the instance";
    auto next = claim_single_instance(options_in(home), {{"wim_dax"}, "/"}, received.handler());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->outcome, ClaimOutcome::Primary) << "the next launch runs on its own";
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced) {
    test::TempHome home;
    const auto socket = home.runtime_dir() / "com.example.test.sock";
    {
        // Makes the leftover by hand: bind() creates the file and closing the descriptor does not
        // remove it, so the path exists but connecting to it is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts out zeroed and its last byte is left alone, so the path stays
        // null-terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);  // bound, never listening: what a killed instance leaves
    }
    Received received;
    auto claim = claim_single_instance(options_in(home), {{"wim_dax"}, "/"}, received.handler());
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, ClaimOutcome::Primary);
    // Shows that the replacement answers as a server and is not merely a new file.
    auto second = claim_single_instance(options_in(home), {{"wim_dax"}, "/"}, received.handler());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->outcome, ClaimOutcome::HandedOver);
}

TEST(SingleInstance, ARequestFromAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as a second user";
    }
    test::TempHome home;
    test::LogCapture logs;
    Received received;
    auto first = claim_single_instance(options_in(home), {{"wim_dax"}, "/"}, received.handler());
    ASSERT_TRUE(first) << first.error();
    // Open the way to the socket, as a careless system might, so that only the peer check
    // stands between the other user and the running instance.
    const auto socket = home.runtime_dir() / "com.example.test.sock";
    // 0711 lets other users pass through the directories without listing them, and 0666 lets them
    // connect, which needs write permission on the socket.
    ASSERT_EQ(::chmod(home.root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(home.runtime_dir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    // The child reports through its exit code: 0 for no answer, 1 for an answer, 3 when changing
    // the user failed, 4 when it could not connect. It leaves by _exit(), which skips the
    // destructors and exit handlers copied from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid() the process may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        int error = 0;
        auto connection = connect_socket(socket, error);
        if (!connection) {
            ::_exit(4);
        }
        const std::string request = encode_request({{"wim_dax", "--cancel"}, "/"});
        // After the write just the sending side is closed, which marks the end of the request and
        // still lets an answer come back.
        posix::write_all(connection.get(), request);
        ::shutdown(connection.get(), SHUT_WR);
        // recv() gives 0 when the server closes without a word and -1 on an error; both count as
        // no answer.
        char answer = 0;
        ::_exit(::recv(connection.get(), &answer, 1, 0) == 1 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user got no answer";
    EXPECT_TRUE(received.requests().empty());
    EXPECT_EQ(logs.count(log::Level::Warn, "of user 65534: only launches by this user"), 1u);
}

TEST(SingleInstance, RequestsTravelWithEveryArgument) {
    // The byte 0xff is not valid UTF-8 and one argument is empty, so arguments must travel as
    // plain bytes and empty ones must keep their place.
    const InstanceRequest request{{"a b", "", "--x=1", "\xff"}, "/tmp/with space"};
    const auto decoded = decode_request(encode_request(request));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->args, request.args);
    EXPECT_EQ(decoded->cwd, request.cwd);
    // The length keeps the null byte inside the view: 4 bytes of path, 1 null and 7 of name make
    // 12. A null is missing after the name.
    EXPECT_FALSE(decode_request(std::string_view("/tmp\0wim_dax", 12))) << "the last part unended";
    EXPECT_FALSE(decode_request(""));
}

}  // namespace
}  // namespace wim_dax::single_instance
