#include "stt/whisper_dictation.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

constexpr std::size_t kRate = 16000;
// An utterance ends at a new run only once it holds this much.
constexpr std::size_t kShortestUtterance = 4 * kRate;
// Past this, a run is cut after its last whole segment: a Whisper window is 30 s.
constexpr std::size_t kLongestUtterance = 28 * kRate;
// The text before an utterance given as its context, at most (Whisper keeps about 220 tokens).
constexpr std::size_t kContextChars = 600;

std::string_view context_of(std::string_view heard) {
    if (heard.size() <= kContextChars) {
        return heard;
    }
    heard.remove_prefix(heard.size() - kContextChars);
    const auto space = heard.find(' ');
    return space == std::string_view::npos ? heard : heard.substr(space + 1);
}

}  // namespace

WhisperDictation::WhisperDictation(BuiltinWhisper& whisper, std::string locale,
                                   SpeechRunsTap recording,
                                   std::function<void(const std::string&)> show)
    : whisper_(whisper),
      locale_(std::move(locale)),
      recording_(std::move(recording)),
      show_(std::move(show)) {}

std::expected<void, std::string> WhisperDictation::follow() {
    const auto runs = recording_(fed_);
    if (!runs || !runs->recording) {
        return {};
    }
    const std::size_t known = heard_.size();
    if (auto taken = take(*runs); !taken) {
        return taken;
    }
    if (heard_.size() != known) {
        show_(heard_);
    }
    return {};
}

std::expected<std::string, std::string> WhisperDictation::finish(
    const std::vector<float>& handed_out) {
    if (const auto runs = recording_(fed_); runs && !runs->recording && runs->total >= fed_ &&
                                            runs->total - fed_ == runs->samples.size()) {
        if (auto taken = take(*runs); !taken) {
            return std::unexpected(std::move(taken.error()));
        }
        if (auto heard = hear_until(fed_); !heard) {
            return std::unexpected(std::move(heard.error()));
        }
        return heard_;
    }
    log::warn(kTranscriptionLog,
              "The recording the built-in recogniser followed is gone; hearing the dictation "
              "again");
    auto again = whisper_.hear(handed_out, locale_, "");
    if (!again) {
        return std::unexpected(std::move(again.error()));
    }
    return std::move(again->text);
}

std::expected<void, std::string> WhisperDictation::take(const audio_toolkit::SpeechRuns& runs) {
    pending_.insert(pending_.end(), runs.samples.begin(), runs.samples.end());
    fed_ += runs.samples.size();
    for (const std::size_t run_start : runs.run_starts) {
        if (run_start > fed_) {
            break;
        }
        if (run_start >= start_ + kShortestUtterance) {
            if (auto heard = hear_until(run_start); !heard) {
                return heard;
            }
        }
    }
    while (pending_.size() > kLongestUtterance) {
        if (auto heard = hear_window(); !heard) {
            return heard;
        }
    }
    return {};
}

std::expected<void, std::string> WhisperDictation::hear_until(std::size_t end) {
    const std::size_t count = end - start_;
    if (count > 0) {
        auto heard = whisper_.hear(std::span(pending_).first(count), locale_, context_of(heard_));
        if (!heard) {
            return std::unexpected(std::move(heard.error()));
        }
        keep(heard->text);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    start_ = end;
    return {};
}

std::expected<void, std::string> WhisperDictation::hear_window() {
    const auto window = std::span(pending_).first(kLongestUtterance);
    auto heard = whisper_.hear(window, locale_, context_of(heard_));
    if (!heard) {
        return std::unexpected(std::move(heard.error()));
    }
    const auto& segments = heard->segments.value_or(std::vector<engines::TranscriptionSegment>{});
    // The last segment may be cut by the window's end: it is heard again with what follows.
    std::size_t cut = window.size();
    if (segments.size() > 1) {
        cut = std::min(
            window.size(),
            static_cast<std::size_t>(std::lround(std::max(0.0f, segments.back().start) * kRate)));
    }
    if (cut == 0 || cut == window.size()) {
        keep(heard->text);
        cut = window.size();
    } else {
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            keep(segments[i].text);
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(cut));
    start_ += cut;
    return {};
}

void WhisperDictation::keep(std::string_view text) {
    const auto words = text::trim(text);
    if (words.empty()) {
        return;
    }
    if (!heard_.empty()) {
        heard_ += ' ';
    }
    heard_ += words;
}

}  // namespace wim_dax::stt
