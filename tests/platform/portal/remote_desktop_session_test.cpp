// The remote-desktop session against a fake desktop portal on a private session bus: the
// user's grant, the restore token kept and offered on the next start, a refusal, and a session
// the desktop ends.
#include "platform/portal/remote_desktop_session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/portal/portal_offer.h"
#include "support/eventually.h"
#include "support/fake_desktop_portal.h"
#include "support/file_bytes.h"

namespace wim_dax::platform::portal {
namespace {

using namespace std::chrono_literals;

class PortalRemoteDesktop : public test::PortalDesktopTest {
protected:
    std::shared_ptr<PortalBus> connect() {
        auto bus = PortalBus::connect();
        EXPECT_TRUE(bus) << bus.error();
        return bus ? *bus : nullptr;
    }

    std::shared_ptr<RemoteDesktopSession> begin() {
        // Every call makes a new bus connection but uses the same token file, which is how a
        // second session in one test stands for the next start of the program.
        return RemoteDesktopSession::begin(connect(), {.token_file = token_file()});
    }

    std::filesystem::path token_file() const { return home_.root() / "remote-desktop-token"; }
};

TEST_F(PortalRemoteDesktop, TheFirstStartAsksAndKeepsTheTokenThatTheNextStartOffers) {
    start_portal();
    {
        auto session = begin();
        ASSERT_TRUE(session->wait_started(10s));
        // No token file exists yet, so none is offered; the grant then yields restore-1, which is
        // written to the file.
        EXPECT_TRUE(portal_->wait_for("SelectDevices types=1 persist_mode=2 restore_token=none"));
        EXPECT_TRUE(portal_->wait_for("Start asked token=restore-1"));
        EXPECT_EQ(test::read_file(token_file()), "restore-1");
        struct stat info {};
        ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
        // The mask drops the file-type bits that st_mode also holds, leaving 0600: read and write
        // for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "the token is a capability";
    }
    EXPECT_TRUE(portal_->wait_for("Close /org/freedesktop/portal/desktop/session/"))
        << "a session ends with its owner";

    auto again = begin();
    ASSERT_TRUE(again->wait_started(10s));
    // Offering restore-1 spends it: the portal answers with restore-2, which has to replace the
    // old one in the file, or the next start would offer a used token.
    EXPECT_TRUE(portal_->wait_for("restore_token=restore-1"));
    EXPECT_TRUE(portal_->wait_for("Start restored token=restore-2")) << portal_->calls();
    EXPECT_EQ(test::read_file(token_file()), "restore-2") << "each token is used once";
}

TEST_F(PortalRemoteDesktop, ARefusalIsTheReasonAndIsNotAskedAgainInThisRun) {
    start_portal({.deny = true});
    auto session = begin();
    const auto started = session->wait_started(10s);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "the desktop did not allow Wim Dax to send keys");
    EXPECT_FALSE(session->notify_keycode(29, true));
    // A second wait is answered with a failure as well, and the count below stays at one, so no
    // second Start reached the portal.
    EXPECT_FALSE(session->wait_started(1s));
    // The fake portal's log comes through its output, which may trail its answer.
    EXPECT_TRUE(portal_->wait_for("Start denied")) << portal_->calls();
    EXPECT_EQ(portal_->count("Start denied"), 1u) << portal_->calls();
    EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(PortalRemoteDesktop, ASessionTheDesktopEndsStartsAgainWithTheKeptToken) {
    start_portal();
    auto session = begin();
    ASSERT_TRUE(session->wait_started(10s));
    ASSERT_EQ(portal_->close_sessions().exit_code, 0);
    ASSERT_TRUE(portal_->wait_for("Closed "));
    // The portal's log line and the session's own notice of the end arrive separately. The emptied
    // handle shows that the session has taken it in, so the next wait_started has to start anew.
    ASSERT_TRUE(test::eventually([&] { return session->handle().empty(); }));

    ASSERT_TRUE(session->wait_started(10s));
    EXPECT_TRUE(portal_->wait_for("Start restored token=restore-2")) << portal_->calls();
    EXPECT_TRUE(session->notify_keycode(30, true));
    EXPECT_TRUE(portal_->wait_for("keycode 30 down"));
}

// With a bus but no portal the offer is an error. With a portal that offers remote desktop alone,
// the interfaces it lacks read as 0 rather than failing, and remote_desktop at 2 is enough for
// sends_keys().
TEST_F(PortalRemoteDesktop, TheOfferNamesWhatThePortalHasAndNoPortalIsAnError) {
    {
        auto bus = connect();
        const auto none = read_portal_offer(*bus);
        ASSERT_FALSE(none);
        EXPECT_NE(none.error().find("No desktop portal answers on the session bus"),
                  std::string::npos)
            << none.error();
    }
    start_portal({.offer = "remote_desktop"});
    auto bus = connect();
    const auto offer = read_portal_offer(*bus);
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->remote_desktop, 2u);
    EXPECT_TRUE(offer->sends_keys());
    EXPECT_EQ(offer->clipboard, 0u);
    EXPECT_EQ(offer->global_shortcuts, 0u);
}

}  // namespace
}  // namespace wim_dax::platform::portal
