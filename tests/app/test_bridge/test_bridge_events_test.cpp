// The bridge inside the test process, on a serve loop of its own: events reach the clients
// that the same event reaches as windows.
#include "app/test_bridge/test_bridge.h"

#include <gtest/gtest.h>

#include "app/test_bridge/bridge_client.h"
#include "ui/served_assets.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class TestBridgeEvents : public testing::Test {
protected:
    TestBridgeEvents() {
        bridge_->open(
            {kToken, origin(), [](shell::BridgeRequest request, shell::BridgeReply reply) {
                 if (request.message.contains("channel")) {
                     request.channel_sender({{"channel", request.message["channel"]},
                                             {"index", 0},
                                             {"message", "first"}});
                 }
                 reply({{"status", "ok"}, {"data", request.window}});
             }});
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(served_.port()); }

    std::unique_ptr<test::BridgeClient> ready_client(const std::string& label) {
        auto client = std::make_unique<test::BridgeClient>(served_.port(), origin());
        client->send({{"type", "hello"}, {"token", kToken}, {"label", label}});
        EXPECT_EQ(client->receive().message, json({{"type", "ready"}, {"label", label}}));
        return client;
    }

    std::shared_ptr<TestBridge> bridge_ = std::make_shared<TestBridge>(nullptr);
    test::ServedAssets served_{{.upgrade = bridge_, .page_token = "t"}};
};

TEST_F(TestBridgeEvents, AnEventForOneWindowReachesOnlyItsClientsAndOneForAllReachesEvery) {
    auto main = ready_client("main");
    auto detail = ready_client("detail-view");
    ASSERT_TRUE(bridge_->emit_to("detail-view", "detail-navigate", "general"));
    ASSERT_TRUE(bridge_->emit("settings-changed", {{"a", 1}}));

    const json navigate{{"type", "event"}, {"event", "detail-navigate"}, {"payload", "general"}};
    const json changed{{"type", "event"}, {"event", "settings-changed"}, {"payload", {{"a", 1}}}};
    EXPECT_EQ(detail->receive().message, navigate);
    EXPECT_EQ(detail->receive().message, changed);
    EXPECT_EQ(main->receive().message, changed) << "the event for detail-view passed main by";

    main->send({{"type", "invoke"}, {"id", 4}, {"cmd", "anything"}});
    EXPECT_EQ(main->receive().message,
              json({{"type", "result"}, {"id", 4}, {"status", "ok"}, {"data", "main"}}))
        << "calls run as calls of the client's window";
}

TEST_F(TestBridgeEvents, NoEventReachesAClientBeforeItsHello) {
    test::BridgeClient early(served_.port(), origin());
    ASSERT_TRUE(early.open());
    ASSERT_TRUE(bridge_->emit("settings-changed", nullptr));
    EXPECT_TRUE(early.receive(300ms).timed_out);
}

// A test waits in short steps: a step that hears nothing must not lose the connection.
TEST_F(TestBridgeEvents, AClientWhoseWaitTimedOutStillHearsTheNextEvent) {
    auto main = ready_client("main");
    EXPECT_TRUE(main->receive(100ms).timed_out);
    ASSERT_TRUE(bridge_->emit("settings-changed", 1));
    EXPECT_EQ(main->receive().message,
              json({{"type", "event"}, {"event", "settings-changed"}, {"payload", 1}}));
}

TEST_F(TestBridgeEvents, ChannelMessagesReachOnlyTheCallingClientBeforeItsAnswer) {
    auto caller = ready_client("main");
    auto other = ready_client("main");
    caller->send({{"type", "invoke"}, {"id", 1}, {"cmd", "x"}, {"channel", "c1"}});
    EXPECT_EQ(caller->receive().message,
              json({{"type", "channel"}, {"channel", "c1"}, {"index", 0}, {"message", "first"}}));
    EXPECT_EQ(caller->receive().message,
              json({{"type", "result"}, {"id", 1}, {"status", "ok"}, {"data", "main"}}));
    EXPECT_TRUE(other->receive(300ms).timed_out)
        << "another client of the same label hears nothing";
}

}  // namespace
}  // namespace wim_dax::app
