/*
 * Keeps every waiting socket in three indexes at once: a map by socket, a set per standing in
 * order of arrival, and a set by deadline. Whatever adds, moves or removes a socket must update
 * them together, since the queries trust the first element of a set. There is no lock inside, so
 * use from several threads needs one outside.
 */
#include "http_api/waiting_room.h"

#include <vector>

namespace wim_dax::http_api {

void WaitingRoom::add(int socket, std::string received, Standing standing,
                      Clock::time_point deadline) {
    // Without this check the map would keep its old entry while both sets gained keys that remove
    // could not find.
    if (waiting_.contains(socket)) {
        return;
    }
    const std::uint64_t order = next_order_++;
    rank_of(standing).emplace(order, socket);
    deadlines_.emplace(deadline, socket);
    waiting_.emplace(socket, Waiting{.received = std::move(received),
                                     .deadline = deadline,
                                     .standing = standing,
                                     .order = order});
}

// Callers may extend `received` through the pointer, but standing, order and deadline are also set
// keys and must not be changed there.
WaitingRoom::Waiting* WaitingRoom::find(int socket) {
    const auto found = waiting_.find(socket);
    return found == waiting_.end() ? nullptr : &found->second;
}

void WaitingRoom::note_partial(int socket) {
    Waiting* waiting = find(socket);
    if (waiting == nullptr || waiting->standing != Standing::Silent) {
        return;
    }
    // The arrival number is kept, so an older connection still leaves before a newer one that
    // stalled earlier.
    rank_of(Standing::Silent).erase({waiting->order, socket});
    rank_of(Standing::Stalled).emplace(waiting->order, socket);
    waiting->standing = Standing::Stalled;
}

void WaitingRoom::remove(int socket) {
    const auto found = waiting_.find(socket);
    if (found == waiting_.end()) {
        return;
    }
    rank_of(found->second.standing).erase({found->second.order, socket});
    deadlines_.erase({found->second.deadline, socket});
    waiting_.erase(found);
}

std::optional<int> WaitingRoom::first_to_leave() const {
    // The ranks are visited in the order of the Standing values, so reordering that enum changes
    // who leaves first.
    for (const Ranked& rank : ranks_) {
        if (!rank.empty()) {
            return rank.begin()->second;
        }
    }
    return std::nullopt;
}

std::optional<int> WaitingRoom::first_expired(Clock::time_point now) const {
    // A deadline equal to now counts as passed.
    if (deadlines_.empty() || deadlines_.begin()->first > now) {
        return std::nullopt;
    }
    return deadlines_.begin()->second;
}

std::optional<WaitingRoom::Clock::time_point> WaitingRoom::soonest_deadline() const {
    if (deadlines_.empty()) {
        return std::nullopt;
    }
    return deadlines_.begin()->first;
}

std::vector<int> WaitingRoom::take_all() {
    std::vector<int> sockets;
    sockets.reserve(waiting_.size());
    for (const auto& [socket, waiting] : waiting_) {
        sockets.push_back(socket);
    }
    waiting_.clear();
    deadlines_.clear();
    for (Ranked& rank : ranks_) {
        rank.clear();
    }
    return sockets;
}

}  // namespace wim_dax::http_api
