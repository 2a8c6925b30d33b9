// Who gives up a place first when the gate is full: a connection stalled in the middle of its
// header before one that has sent nothing yet, and a token holder's idle connection last;
// among equals the one that came first, whatever the sockets' numbers or deadlines.
#include "http_api/waiting_room.h"

#include <gtest/gtest.h>

#include <vector>

namespace wim_dax::http_api {
namespace {

using Clock = WaitingRoom::Clock;

std::vector<int> leaving_order(WaitingRoom& room) {
    std::vector<int> order;
    while (const auto next = room.first_to_leave()) {
        order.push_back(*next);
        room.remove(*next);
    }
    return order;
}

TEST(WaitingRoom, TheStalledLeaveFirstThenTheSilentThenTokenHoldersEachInOrderOfArrival) {
    const auto soon = Clock::now() + std::chrono::seconds(10);
    const struct {
        int socket;
        Standing standing;
        bool sends_part;  // a Silent one that then sends part of its header
    } arrivals[] = {
        {40, Standing::Trusted, false}, {7, Standing::Silent, false},
        {12, Standing::Stalled, false}, {3, Standing::Silent, true},
        {25, Standing::Trusted, true},  {9, Standing::Silent, false},
        {5, Standing::Stalled, false},
    };
    WaitingRoom room(std::size(arrivals));
    for (const auto& arrival : arrivals) {
        room.add(arrival.socket, {}, arrival.standing, soon);
    }
    for (const auto& arrival : arrivals) {
        if (arrival.sends_part) {
            room.note_partial(arrival.socket);
        }
    }
    EXPECT_TRUE(room.full());
    EXPECT_EQ(leaving_order(room), (std::vector<int>{12, 3, 5, 7, 9, 40, 25}))
        << "a token holder's connection stays trusted whatever it sends";
    EXPECT_EQ(room.size(), 0u);
}

TEST(WaitingRoom, DeadlinesPassInTheirOwnOrderAndAReturningSocketKeepsItsPlace) {
    const auto now = Clock::now();
    WaitingRoom room(8);
    room.add(4, "GET", Standing::Stalled, now + std::chrono::seconds(3));
    room.add(6, {}, Standing::Silent, now + std::chrono::seconds(1));
    room.add(8, {}, Standing::Trusted, now + std::chrono::seconds(2));
    room.add(6, "again", Standing::Trusted, now + std::chrono::seconds(9));
    EXPECT_EQ(room.find(6)->received, "");
    EXPECT_EQ(room.soonest_deadline(), now + std::chrono::seconds(1));
    EXPECT_FALSE(room.first_expired(now));
    std::vector<int> expired;
    while (const auto late = room.first_expired(now + std::chrono::seconds(2))) {
        expired.push_back(*late);
        room.remove(*late);
    }
    EXPECT_EQ(expired, (std::vector<int>{6, 8}));
    EXPECT_EQ(room.first_to_leave(), 4);
    EXPECT_EQ(room.take_all(), std::vector<int>{4});
    EXPECT_FALSE(room.first_to_leave());
    EXPECT_FALSE(room.soonest_deadline());
}

}  // namespace
}  // namespace wim_dax::http_api
