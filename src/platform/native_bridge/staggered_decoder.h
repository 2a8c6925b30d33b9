#pragma once

// Two pocketsphinx decoders over one recording, the frames of the second half a frame apart from
// the first's at each onset of speech, and the words of the one whose path scores better.
// The recogniser's words hang on where its 10 ms frames fall in the speech, and a recording
// through a sound server is resampled a little differently on every play; of two decodes half a
// frame apart the better-scoring one is most often the better: dictated through a sound server,
// jfk.wav came out at 0.36-0.41 with the pair and at 0.55 with the first decoder alone. The
// second decoder works on a thread of its own, so the words come as soon as with one.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/native_bridge/pocketsphinx_decoder.h"
#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::platform::native_bridge {

class StaggeredDecoder {
public:
    static std::expected<std::unique_ptr<StaggeredDecoder>, std::string> open(
        const SpeechModel& model);
    ~StaggeredDecoder();
    StaggeredDecoder(const StaggeredDecoder&) = delete;
    StaggeredDecoder& operator=(const StaggeredDecoder&) = delete;

    // As PocketsphinxDecoder's, and not for two threads at once either.
    std::expected<Recognition, std::string> decode(std::span<const float> samples,
                                                   std::span<const std::size_t> run_starts = {});
    std::expected<void, std::string> begin();
    std::expected<void, std::string> push(std::span<const float> samples);
    std::expected<void, std::string> end_run();
    std::expected<Recognition, std::string> finish();
    // The first decoder's: the second's words are known only at the end.
    const std::string& text_so_far() const { return lead_.text_so_far(); }

private:
    struct Begin {};
    struct Push {
        std::vector<float> samples;
    };
    struct EndRun {};
    struct Finish {
        threads::Sender<std::expected<Recognition, std::string>> reply;
    };
    using Command = std::variant<Begin, Push, EndRun, Finish>;

    StaggeredDecoder(PocketsphinxDecoder lead, const SpeechModel& model);
    void follow(threads::Receiver<Command> commands);
    void carry_out(Command& command);

    PocketsphinxDecoder lead_;
    // Made and used on the thread alone.
    std::unique_ptr<PocketsphinxDecoder> behind_;
    // The second decoder's first failure in the recording: it then stays out of it.
    std::optional<std::string> behind_failure_;
    threads::Sender<Command> commands_;
    threads::Thread thread_;
};

}  // namespace wim_dax::platform::native_bridge
