#pragma once

// A named thread that runs queued steps one at a time, in the order they were queued: the one
// owner of whatever state only its steps touch.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::threads {

class Strand {
public:
    using Step = std::move_only_function<void()>;

    static std::expected<std::unique_ptr<Strand>, std::string> start(std::string name);
    // Steps already queued still run. Joins the thread, unless a step of this strand is the
    // caller: then the thread ends by itself once that step returns.
    ~Strand();
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    // False, with the step dropped, once the strand is closing.
    bool post(Step step) const { return sender_.send(std::move(step)); }

private:
    struct Identity;
    Strand() = default;

    Sender<Step> sender_;
    std::shared_ptr<Identity> identity_;
    Thread thread_;
};

}  // namespace wim_dax::threads
