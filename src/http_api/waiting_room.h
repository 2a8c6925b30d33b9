#pragma once

// The connections that wait at the header gate, each with what it has sent so far, and the
// order in which they give up their place when the room is full: first those that stalled in
// the middle of a header, then those that have sent nothing yet, and last the idle connections
// of token holders kept open for their next request; within each, the one that came first.
// A client that sends its header at once is read before enough others can arrive to push it
// out, so a flood of half-sent or silent connections only pushes itself out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wim_dax::http_api {

enum class Standing {
    Stalled,  // has sent part of a header
    Silent,   // has sent nothing yet
    Trusted,  // kept open after a request that showed the token
};

class WaitingRoom {
public:
    using Clock = std::chrono::steady_clock;

    struct Waiting {
        std::string received;
        Clock::time_point deadline;
        Standing standing = Standing::Silent;
        std::uint64_t order = 0;
    };

    explicit WaitingRoom(std::size_t capacity) : capacity_(capacity) {}

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return waiting_.size(); }
    bool full() const { return waiting_.size() >= capacity_; }

    // A socket already in the room keeps its place.
    void add(int socket, std::string received, Standing standing, Clock::time_point deadline);
    Waiting* find(int socket);
    // A Silent connection that has sent part of its header becomes Stalled.
    void note_partial(int socket);
    void remove(int socket);

    // The socket that gives up its place first; none when the room is empty.
    std::optional<int> first_to_leave() const;
    // The socket whose deadline passed first, if one has.
    std::optional<int> first_expired(Clock::time_point now) const;
    std::optional<Clock::time_point> soonest_deadline() const;
    // Every socket in the room; the room is left empty.
    std::vector<int> take_all();

private:
    using Ranked = std::set<std::pair<std::uint64_t, int>>;
    Ranked& rank_of(Standing standing) { return ranks_[static_cast<std::size_t>(standing)]; }

    std::size_t capacity_;
    std::uint64_t next_order_ = 0;
    std::unordered_map<int, Waiting> waiting_;
    Ranked ranks_[3];  // by Standing, each in order of arrival
    std::set<std::pair<Clock::time_point, int>> deadlines_;
};

}  // namespace wim_dax::http_api
