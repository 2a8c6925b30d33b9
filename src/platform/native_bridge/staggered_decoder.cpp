/*
 * Gives each recording to two pocketsphinx decoders, staggered by half a frame, and returns the
 * result with the higher score. The first works on the caller's thread; the second has its own
 * thread and gets the same steps as commands over a channel, in the order they were made. Only
 * finish waits for an answer from it. A failure of the first decoder goes to the caller, while one
 * of the second just takes its result out of the choice.
 */
#include "platform/native_bridge/staggered_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/log/log.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr const char* kLogTarget = "speech";

}  // namespace

std::expected<std::unique_ptr<StaggeredDecoder>, std::string> StaggeredDecoder::open(
    const SpeechModel& model) {
    auto lead = PocketsphinxDecoder::open(model);
    if (!lead) {
        return std::unexpected(std::move(lead.error()));
    }
    return std::unique_ptr<StaggeredDecoder>(new StaggeredDecoder(std::move(*lead), model));
}

StaggeredDecoder::StaggeredDecoder(PocketsphinxDecoder lead, const SpeechModel& model)
    : lead_(std::move(lead)) {
    auto [sender, receiver] = threads::make_channel<Command>();
    // A thread's body is copied: the receiver, which cannot be, goes in a shared holder.
    auto commands = std::make_shared<threads::Receiver<Command>>(std::move(receiver));
    // The second decoder loads on its thread while the first one works; what is sent to it
    // meanwhile waits. Where it cannot load, or the thread cannot start, the first decoder alone
    // hears the recordings.
    const std::size_t half_frame = lead_.frame_samples() / 2;
    auto thread = threads::spawn({.name = "speech-behind"}, [this, commands, model, half_frame] {
        auto behind = PocketsphinxDecoder::open(model, half_frame);
        if (!behind) {
            log::warn(kLogTarget, "The second speech decoder could not load: {}", behind.error());
            *commands = {};  // a finish waiting for it gets no answer and goes on without it
            return;
        }
        // Stored before the first command is read, because carry_out uses the decoder without
        // checking for it.
        behind_ = std::make_unique<PocketsphinxDecoder>(std::move(*behind));
        follow(std::move(*commands));
    });
    if (thread) {
        commands_ = std::move(sender);
        thread_ = std::move(*thread);
    }
}

StaggeredDecoder::~StaggeredDecoder() {
    // Closing must come before the join: follow returns when recv yields nothing, so a join with
    // the channel still open would not end. The thread works on this object's members and has to
    // be gone before they are destroyed.
    commands_ = {};  // the thread sees the channel closed
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StaggeredDecoder::follow(threads::Receiver<Command> commands) {
    while (auto command = commands.recv()) {
        carry_out(*command);
    }
}

void StaggeredDecoder::carry_out(Command& command) {
    // Keeps the first failure of a recording. After it, pushes and run ends are skipped and a
    // finish is answered with that error, until the next Begin clears it.
    const auto note = [&](std::expected<void, std::string> done) {
        if (!done && !behind_failure_) {
            behind_failure_ = std::move(done.error());
        }
    };
    if (std::holds_alternative<Begin>(command)) {
        behind_failure_.reset();
        note(behind_->begin());
    } else if (auto* push = std::get_if<Push>(&command)) {
        if (!behind_failure_) {
            note(behind_->push(push->samples));
        }
    } else if (std::holds_alternative<EndRun>(command)) {
        if (!behind_failure_) {
            note(behind_->end_run());
        }
    } else if (auto* finish = std::get_if<Finish>(&command)) {
        // A reply goes out after a failure too, because the caller's finish is waiting for one.
        finish->reply.send(behind_failure_ ? std::unexpected(*behind_failure_) : behind_->finish());
    }
}

std::expected<Recognition, std::string> StaggeredDecoder::decode(
    std::span<const float> samples, std::span<const std::size_t> run_starts) {
    return decode_by_runs(*this, samples, run_starts);
}

std::expected<void, std::string> StaggeredDecoder::begin() {
    (void)commands_.send(Begin{});
    return lead_.begin();
}

// The command carries its own copy of the samples, since the caller's span may be gone by the time
// the second thread reads it.
std::expected<void, std::string> StaggeredDecoder::push(std::span<const float> samples) {
    (void)commands_.send(Push{{samples.begin(), samples.end()}});
    return lead_.push(samples);
}

std::expected<void, std::string> StaggeredDecoder::end_run() {
    (void)commands_.send(EndRun{});
    return lead_.end_run();
}

std::expected<Recognition, std::string> StaggeredDecoder::finish() {
    auto [reply, answer] = threads::make_channel<std::expected<Recognition, std::string>>();
    // Sent before the first decoder finishes, so that both can do their last work at the same
    // time.
    const bool asked = commands_.send(Finish{std::move(reply)});
    auto lead = lead_.finish();
    if (!asked || !lead) {
        return lead;
    }
    auto behind = answer.recv();
    // The second result must score strictly higher to win, so a tie keeps the first. A closed
    // channel or an error as the answer keeps it too.
    if (!behind || !*behind || (*behind)->score <= lead->score) {
        return lead;
    }
    return std::move(**behind);
}

}  // namespace wim_dax::platform::native_bridge
