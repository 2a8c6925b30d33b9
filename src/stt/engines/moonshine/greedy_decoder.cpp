/*
 * Counts how often the latest token has come in a row and tells the decode loop when to end.
 */
#include "stt/engines/moonshine/greedy_decoder.h"

#include "platform/log/log.h"

namespace wim_dax::stt::engines::moonshine {

GreedyDecoder::Step GreedyDecoder::step(std::int64_t token) {
    if (token == end_token_) {
        return Step::Stop;
    }
    if (token == last_token_) {
        // With a limit of 8, the ninth equal token makes the count 9 and stops the loop.
        if (++repeat_count_ > max_repeats_) {
            log::warn("sonquill::decode::greedy",
                      "Greedy decode: token {} repeated {} consecutive times, stopping", token,
                      repeat_count_);
            return Step::Stop;
        }
    } else {
        repeat_count_ = 1;
    }
    last_token_ = token;
    return Step::Continue;
}

}  // namespace wim_dax::stt::engines::moonshine
