// The second try of a call whose answer came too late.

#include "platform/accessibility/atspi_calls.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::accessibility {
namespace {

// One answer of a scripted call: a value, or an error of `domain` with `code` and `message`.
struct Answer {
    int value = 0;
    bool fails = false;
    GQuark domain = 0;
    gint code = 0;
    std::string message;
};

// Leaves value at 0, so a failed answer hands back 0, which the failing cases expect as their
// value.
Answer failure(GQuark domain, gint code, std::string message) {
    return {.fails = true, .domain = domain, .code = code, .message = std::move(message)};
}

// A time-out and other IPC failures share this domain and code, so the message alone tells them
// apart.
Answer ipc_failure(std::string message) {
    return failure(atspi_error_domain(), kAtspiIpcError, std::move(message));
}

Answer time_out() {
    return ipc_failure(kAtspiTimeoutMessage);
}

struct RetryCase {
    std::string name;
    std::vector<Answer> answers;
    // 1 means the first answer stood, 2 that a second try was made.
    std::size_t expected_calls;
    int expected_value;
    std::string expected_error;  // empty: none
};

class CallRetryingTimeOut : public ::testing::TestWithParam<RetryCase> {};

TEST_P(CallRetryingTimeOut, AsksAgainOnlyAfterATimeOut) {
    const RetryCase& c = GetParam();
    std::size_t calls = 0;
    auto [value, error] = call_retrying_time_out([&](GError** slot) {
        // at() throws once the script runs out, so a third call after two time-outs fails the test
        // instead of reading past the answers.
        const Answer& answer = c.answers.at(calls++);
        if (answer.fails) {
            // GLib wants the slot empty when an error is set, so a second try that fails needs the
            // first error cleared beforehand; otherwise the old one would stay.
            g_set_error_literal(slot, answer.domain, answer.code, answer.message.c_str());
        }
        return answer.value;
    });
    EXPECT_EQ(calls, c.expected_calls);
    EXPECT_EQ(value, c.expected_value);
    EXPECT_EQ(error ? std::string(error->message) : std::string(), c.expected_error);
}

// A second try needs domain, code and message to match together: the time-out message with code 0,
// or under another domain, gives one call. After two time-outs the second error is handed on with
// no third try, and a time-out followed by another error reports the later one.
INSTANTIATE_TEST_SUITE_P(
    Answers, CallRetryingTimeOut,
    ::testing::Values(
        RetryCase{"AnAnswerAtOnce", {{.value = 7}}, 1, 7, ""},
        RetryCase{"ATimeOutThenAnAnswer", {time_out(), {.value = 7}}, 2, 7, ""},
        RetryCase{"TwoTimeOuts", {time_out(), time_out()}, 2, 0, kAtspiTimeoutMessage},
        RetryCase{"ATimeOutThenAnotherError",
                  {time_out(), ipc_failure("The name :1.9 was not provided by any .service files")},
                  2,
                  0,
                  "The name :1.9 was not provided by any .service files"},
        RetryCase{"AnotherIpcError",
                  {ipc_failure("Method GetText is not supported")},
                  1,
                  0,
                  "Method GetText is not supported"},
        RetryCase{"AnApplicationErrorWithTheSameMessage",
                  {failure(atspi_error_domain(), 0, kAtspiTimeoutMessage)},
                  1,
                  0,
                  kAtspiTimeoutMessage},
        RetryCase{"AnotherDomainsTimeOut",
                  {failure(g_quark_from_static_string("g-io-error-quark"), kAtspiIpcError,
                           kAtspiTimeoutMessage)},
                  1,
                  0,
                  kAtspiTimeoutMessage}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wim_dax::accessibility
