#include "stt/engines/whisper_ggml/transcriber.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "stt/engines/non_speech.h"
#include "stt/engines/undecoded_stretch.h"
#include "stt/engines/whisper_ggml/decoding_rules.h"
#include "stt/engines/whisper_ggml/languages.h"
#include "stt/engines/whisper_ggml/log_mel.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

constexpr std::string_view kLog = "sonquill::whisper_cpp";
constexpr int kMinRemainingFrames = 100;  // a window needs more than one second of audio
constexpr int kWindowFrames = kChunkFrames;
constexpr int kMinTailFrames = 10;   // less than 0.1 s holds no word
constexpr int kMinSoundFrames = 15;  // a short syllable
constexpr float kSoundRange = 0.5f;  // 20 dB in the spectrogram's units
constexpr int kEntropyMinTokens = 32;
// A segment spanning this much speech with fewer than one word per kFramesPerWord of it skipped
// some: read speech and card calls hold one word per 30 to 40 frames, and a closing timestamp
// that took in a whole last sentence left five words over 8 s, or nine over 7.3 s.
constexpr int kSparseSpeechFrames = 500;
constexpr int kFramesPerWord = 60;
constexpr int kPauseFrames = 30;  // quiet frames that part two sentences
// A closing timestamp this soon after a pause, with speech going on past it, cut the first word
// after the pause.
constexpr int kCutWordFrames = 50;
// A silence this long inside a segment's times is no part of it; the speech keeps a margin.
constexpr int kLongSilenceFrames = 200;
constexpr int kSpeechMarginFrames = 20;
constexpr int kLeastSpeechFrames = 50;

// Where a segment's speech lies: its runs of sound, parted by long silences.
struct SpeechSpan {
    int start = 0;
    int end = 0;
    int sound = 0;  // sounding frames within
};

// Where the text's words begin, each piece taking the spaces before its word.
std::vector<std::size_t> word_starts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || (i > 0 && text[i - 1] != ' ')) {
            continue;
        }
        std::size_t from = i;
        while (from > 0 && text[from - 1] == ' ') {
            --from;
        }
        starts.push_back(starts.empty() ? 0 : from);
    }
    return starts;
}

// The text cut between words into one piece per weight, each piece's share of the words that
// of its weight; the pieces joined are the text. The whole text when it has too few words.
std::vector<std::string> split_words(const std::string& text, const std::vector<int>& weights) {
    const auto starts = word_starts(text);
    const std::size_t words = starts.size();
    const int total = std::accumulate(weights.begin(), weights.end(), 0);
    if (weights.size() < 2 || words < weights.size() || total <= 0) {
        return {text};
    }
    std::vector<std::string> pieces;
    std::size_t taken = 0;
    int weight_so_far = 0;
    for (std::size_t p = 0; p < weights.size(); ++p) {
        weight_so_far += weights[p];
        const auto share = static_cast<std::size_t>(
            std::llround(static_cast<double>(words) * weight_so_far / total));
        const std::size_t rest = weights.size() - p - 1;  // pieces still to come, a word each
        const std::size_t until =
            p + 1 == weights.size() ? words : std::clamp(share, taken + 1, words - rest);
        const std::size_t to = until < words ? starts[until] : text.size();
        pieces.push_back(text.substr(starts[taken], to - starts[taken]));
        taken = until;
    }
    return pieces;
}

// Text closed by one timestamp: the model heard nothing after it in the window, which is then
// done with, so the window after it does not start in the silence it left.
bool ends_with_single_timestamp(const Sequence& sequence, Token timestamp_begin) {
    const auto& tokens = sequence.tokens;
    return tokens.size() > 1 && tokens.back().id > timestamp_begin &&
           tokens[tokens.size() - 2].id < timestamp_begin;
}

std::vector<float> temperature_steps(const FullParams& params) {
    std::vector<float> steps;
    if (params.temperature_inc <= 0.0f) {
        steps.push_back(params.temperature);
        return steps;
    }
    for (float t = params.temperature; t < 1.0f + 1e-6f; t += params.temperature_inc) {
        steps.push_back(t);
    }
    return steps;
}

std::string clock_time(int64_t centiseconds) {
    const int64_t ms = centiseconds * 10;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                       ms % 1000);
}

bool same_tokens(const Sequence& a, const Sequence& b) {
    return std::equal(a.tokens.begin(), a.tokens.end(), b.tokens.begin(), b.tokens.end(),
                      [](const TokenData& x, const TokenData& y) { return x.id == y.id; });
}

struct BeamCandidate {
    int decoder = 0;
    int seek_delta = 0;
    bool has_ts = false;
    Sequence sequence;
};

class WindowLoop {
public:
    WindowLoop(DecodingModel& model, int n_frames, const FullParams& params)
        : model_(model), vocab_(model.vocabulary()), params_(params), n_frames_(n_frames) {
        rules_ = {.suppress_blank = params.suppress_blank,
                  .suppress_non_speech = params.suppress_nst,
                  .no_timestamps = params.no_timestamps,
                  .max_initial_ts = params.max_initial_ts,
                  .n_audio_ctx = model.n_audio_ctx()};
        non_speech_ = non_speech_tokens(vocab_);
    }

    std::expected<std::vector<Segment>, RunError> run();
    // The language detected too unsurely to be used, when the unsure language was used instead.
    const std::optional<std::string>& unsurely_heard() const { return unsurely_heard_; }
    // Whether the recording holds about half a second of sound.
    bool holds_speech() { return sounding_frames(0, n_frames_) >= kLeastSpeechFrames; }

private:
    int decoders_at(float temperature) const;
    std::expected<void, RunError> set_up_prompt();
    std::expected<int, RunError> known_language(std::string_view code) const;
    std::expected<int, RunError> language_heard();
    std::expected<int, RunError> decode_window(int seek);
    std::expected<void, RunError> decode_at(float temperature, int n, int seek);
    void choose_tokens(int i, float temperature, int n);
    void choose_beams(int i, int n);
    void check_states(int i, int n, int seek, int n_max);
    int rank(int n);
    bool decodes_from(int seek, int reach);
    bool gave_up(int seek, const DecoderState& best, bool no_speech);
    void emit_undecoded(int seek, std::vector<Segment>& out);
    bool short_last_window(int seek) const { return seek + kMinRemainingFrames >= n_frames_; }
    std::expected<int, RunError> decode_and_emit(int seek, std::vector<Segment>& out);
    // The stop the parameters name, once it has been asked for.
    std::expected<void, RunError> go_on() const;
    bool stopped_before_sound(int seek, const DecoderState& best);
    bool sounds_from(int start) { return sounds_between(start, n_frames_); }
    bool sounds_between(int start, int end) {
        return sounding_frames(start, end) >= kMinSoundFrames;
    }
    int sounding_frames(int start, int end);
    std::optional<std::size_t> first_sparse(const std::vector<Segment>& out, std::size_t from);
    std::optional<int> again_from(std::vector<Segment>& out, std::size_t from, int seek);
    std::optional<int> first_pause(int start, int end);
    int next_start(std::vector<Segment>& out, std::size_t from, int seek, int next);
    void emit(DecoderState& best, int seek, bool no_speech, std::vector<Segment>& out);
    std::vector<SpeechSpan> speech_spans(int start, int end);
    void fit_to_speech(std::vector<Segment>& segments);

    DecodingModel& model_;
    const Vocabulary& vocab_;
    const FullParams& params_;
    int n_frames_;
    // A timestamp this close to the end of the audio ends a window's text.
    int end_margin_ = kMinRemainingFrames;
    RuleOptions rules_;
    std::vector<Token> non_speech_;
    std::vector<Token> prompt_init_;
    std::vector<Token> prompt_past_;
    std::vector<Token> initial_past_;  // the initial prompt's tokens
    bool fell_back_ = false;           // the last window decoded needed a higher temperature
    std::vector<Token> prompt_;
    std::vector<DecoderState> decoders_;
    std::optional<int> encoded_seek_;
    float no_speech_prob_ = 0.0f;
    std::vector<float> last_;
    std::vector<float> at_sot_;
    std::vector<float> step_logits_;
    std::vector<float> levels_;  // the loudness of each frame, once asked
    float loud_level_ = 0.0f;
    float quiet_level_ = 0.0f;
    std::optional<std::string> unsurely_heard_;
};

int WindowLoop::decoders_at(float temperature) const {
    if (temperature > 0.0f) {
        return std::max(1, params_.best_of);
    }
    return params_.strategy == SamplingStrategy::BeamSearch ? std::max(1, params_.beam_size) : 1;
}

std::expected<void, RunError> WindowLoop::set_up_prompt() {
    const auto& special = vocab_.special();
    prompt_init_ = {special.sot};
    if (vocab_.is_multilingual()) {
        const auto language =
            params_.language ? known_language(*params_.language) : language_heard();
        if (!language) {
            return std::unexpected(language.error());
        }
        prompt_init_.push_back(vocab_.language_token(*language));
        prompt_init_.push_back(params_.translate ? special.translate : special.transcribe);
    }
    if (params_.no_timestamps) {
        prompt_init_.push_back(special.no_timestamps);
    }
    if (params_.initial_prompt) {
        prompt_past_ = vocab_.tokenize(*params_.initial_prompt);
    }
    return {};
}

std::expected<int, RunError> WindowLoop::known_language(std::string_view code) const {
    const auto id = language_id(code);
    if (!id || *id >= vocab_.num_languages()) {
        return std::unexpected(RunError{
            kErrorLanguage, fmt::format("The model knows no language with the code '{}'.", code)});
    }
    return *id;
}

// The first window's likeliest language, as whisper.cpp detects it; the unsure language where
// even the likeliest is a guess, as it is for a word or two, or a murmur.
std::expected<int, RunError> WindowLoop::language_heard() {
    std::vector<float> probabilities;
    const auto detected = detect_language(model_, &probabilities);
    if (!detected) {
        return detected;
    }
    encoded_seek_ = 0;
    const auto code = language_codes()[static_cast<std::size_t>(*detected)];
    const float likelihood = probabilities[static_cast<std::size_t>(*detected)];
    if (params_.unsure_language && likelihood < params_.least_language_probability) {
        log::info(kLog, "detected language {} with p = {:.2f}, too unsure: using {}", code,
                  likelihood, *params_.unsure_language);
        if (code != *params_.unsure_language) {
            unsurely_heard_ = std::string(code);
        }
        return known_language(*params_.unsure_language);
    }
    log::info(kLog, "auto-detected language: {} (p = {:.2f})", code, likelihood);
    return *detected;
}

std::expected<std::vector<Segment>, RunError> WindowLoop::run() {
    std::vector<Segment> segments;
    if (n_frames_ <= kMinRemainingFrames) {
        log::warn(kLog, "The audio lasts {} ms; at least one second is needed to transcribe it.",
                  std::max(0, n_frames_) * 10);
        return segments;
    }
    int most = 1;
    for (float t : temperature_steps(params_)) {
        most = std::max(most, decoders_at(t));
    }
    decoders_.resize(static_cast<std::size_t>(most));
    for (std::size_t j = 0; j < decoders_.size(); ++j) {
        decoders_[j].rng.seed(static_cast<std::mt19937::result_type>(j));
    }
    model_.set_slots(most);
    if (auto ready = set_up_prompt(); !ready) {
        return std::unexpected(ready.error());
    }
    initial_past_ = prompt_past_;
    int seek = 0;
    int reach = 0;  // the end of the last window decoded
    while (decodes_from(seek, reach)) {
        const auto next = decode_and_emit(seek, segments);
        if (!next) {
            return std::unexpected(next.error());
        }
        reach = seek + kWindowFrames;
        seek = *next;
    }
    if (params_.fit_segments_to_speech) {
        fit_to_speech(segments);
    }
    return segments;
}

// The runs of sound within [start, end) that silences of kLongSilenceFrames or more part.
std::vector<SpeechSpan> WindowLoop::speech_spans(int start, int end) {
    std::vector<SpeechSpan> spans;
    int quiet = 0;
    for (int f = std::max(0, start); f < std::min(end, n_frames_); ++f) {
        if (sounding_frames(f, f + 1) == 0) {
            ++quiet;
            continue;
        }
        if (spans.empty() || quiet >= kLongSilenceFrames) {
            spans.push_back({f, f + 1, 0});
        }
        spans.back().end = f + 1;
        ++spans.back().sound;
        quiet = 0;
    }
    return spans;
}

// Whisper may close a window's text long after its last word, or open the next one long before
// its first: each segment is narrowed to its speech and split at long silences inside it, its
// words shared out by the sound on each side. A segment where nothing sounds stays as it is.
void WindowLoop::fit_to_speech(std::vector<Segment>& segments) {
    std::vector<Segment> fitted;
    fitted.reserve(segments.size());
    for (auto& segment : segments) {
        auto spans = speech_spans(static_cast<int>(segment.t0), static_cast<int>(segment.t1));
        // A click or the onset of the next voice at an edge holds no word of its own.
        std::erase_if(spans,
                      [](const SpeechSpan& span) { return span.sound < kLeastSpeechFrames; });
        if (spans.empty() || undecoded_stretches(segment.text) > 0) {
            fitted.push_back(std::move(segment));
            continue;
        }
        std::vector<int> weights;
        for (const auto& span : spans) {
            weights.push_back(span.sound);
        }
        const auto pieces = split_words(segment.text, weights);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const auto& first = spans[p];
            const auto& last = spans[pieces.size() == 1 ? spans.size() - 1 : p];
            fitted.push_back({std::max<int64_t>(segment.t0, first.start - kSpeechMarginFrames),
                              std::min<int64_t>(segment.t1, last.end + kSpeechMarginFrames),
                              pieces[p], segment.no_speech_prob});
        }
    }
    segments = std::move(fitted);
}

// whisper.cpp stops once a second or less is left; so do we, unless no window reached that
// second and it sounds.
bool WindowLoop::decodes_from(int seek, int reach) {
    if (!short_last_window(seek)) {
        return true;
    }
    return reach < n_frames_ && seek + kMinTailFrames <= n_frames_ && sounds_from(seek);
}

std::expected<void, RunError> WindowLoop::go_on() const {
    if (params_.stop != nullptr && params_.stop->load(std::memory_order_relaxed)) {
        return std::unexpected(RunError{kErrorStopped, "The transcription was stopped."});
    }
    return {};
}

std::expected<int, RunError> WindowLoop::decode_and_emit(int seek, std::vector<Segment>& out) {
    if (auto going = go_on(); !going) {
        return std::unexpected(going.error());
    }
    if (params_.print_progress) {
        log::info(kLog, "progress = {}%", static_cast<int64_t>(seek) * 100 / n_frames_);
    }
    if (encoded_seek_ != seek) {
        if (auto encoded = model_.encode(seek); !encoded) {
            return std::unexpected(encoded.error());
        }
        encoded_seek_ = seek;
    }
    // Earlier text tends to confuse the decoder on a short last piece of audio.
    if (seek > 0 && seek + 500 >= n_frames_) {
        prompt_past_.clear();
    }
    const bool last_second = short_last_window(seek);
    end_margin_ = last_second ? 0 : kMinRemainingFrames;
    auto best_index = decode_window(seek);
    if (best_index &&
        stopped_before_sound(seek, decoders_[static_cast<std::size_t>(*best_index)])) {
        end_margin_ = 0;
        best_index = decode_window(seek);
    }
    if (!best_index) {
        return std::unexpected(best_index.error());
    }
    DecoderState& best = decoders_[static_cast<std::size_t>(*best_index)];
    // A window that is mostly padding gets confident text from a decoder that hears nothing, so
    // Whisper's no-speech probability alone decides there.
    const bool no_speech = no_speech_prob_ > params_.no_speech_thold &&
                           (last_second || best.sequence.avg_logprobs < params_.logprob_thold);
    if (gave_up(seek, best, no_speech)) {
        emit_undecoded(seek, out);
        return seek + kWindowFrames;
    }
    const std::size_t first_new = out.size();
    emit(best, seek, no_speech, out);
    if (const auto again = again_from(out, first_new, seek)) {
        log::debug(kLog, "a segment skipped speech; decoding again from {}", clock_time(*again));
        prompt_past_ = initial_past_;
        return *again;
    }
    const bool window_done =
        no_speech || ends_with_single_timestamp(best.sequence, vocab_.special().timestamp_begin);
    if (window_done) {
        return seek + kWindowFrames;
    }
    return next_start(out, first_new, seek, seek + best.seek_delta);
}

// Where the window after the one at `seek`, whose text closed at `next`, starts. A closing
// timestamp in speech leaves the next window to begin inside it, and the decoder then skips what
// was cut ("Scrooge signed it." after a timestamp in "Scrooge", "do for your country" after one
// in a sentence that went on). Just after a pause the next window starts in the pause, the last
// segment ending there; elsewhere the last segment is heard again by the next window, unless it
// is the window's only one.
int WindowLoop::next_start(std::vector<Segment>& out, std::size_t from, int seek, int next) {
    if (!params_.start_windows_in_pauses || out.size() == from ||
        next + kMinTailFrames > n_frames_ || sounding_frames(next, next + kMinTailFrames) == 0) {
        return next;
    }
    Segment& last = out.back();
    const int earliest = std::max(static_cast<int>(last.t0) + kPauseFrames, next - kCutWordFrames);
    for (int end = next - 1; end >= earliest; --end) {
        if (sounding_frames(end - kPauseFrames, end) == 0) {
            last.t1 = end - kSpeechMarginFrames;
            return static_cast<int>(last.t1);
        }
    }
    if (out.size() - from < 2 || last.t0 <= seek) {
        return next;
    }
    const auto again = static_cast<int>(last.t0);
    log::debug(kLog, "a window closed in speech; hearing its last segment again from {}",
               clock_time(again));
    out.pop_back();
    prompt_past_ = initial_past_;
    return again;
}

// whisper.cpp ends a window's text at a timestamp within a second of the end of the audio, and
// the words said after it in that second are lost. A window that holds that second is decoded
// again to its end when the second sounds.
bool WindowLoop::stopped_before_sound(int seek, const DecoderState& best) {
    const int heard_to = seek + best.seek_delta;
    return end_margin_ > 0 && seek + kWindowFrames >= n_frames_ &&
           heard_to + kMinRemainingFrames >= n_frames_ && heard_to + kMinTailFrames <= n_frames_ &&
           sounds_from(heard_to);
}

// Whether no decoding of the window at `seek` is worth its text: every decoder failed at the
// last temperature (it repeats itself or goes back in time), or the fallback ended on text so
// unlikely that the window counts as silence while it sounds like speech, when such windows
// are to be marked. whisper.cpp shows the failed text or drops the window; both lose the words
// without a trace.
bool WindowLoop::gave_up(int seek, const DecoderState& best, bool no_speech) {
    if (!params_.mark_undecoded_windows) {
        return false;
    }
    const int end = std::min(seek + kWindowFrames, n_frames_);
    if (best.failed) {
        return true;
    }
    return no_speech && fell_back_ && !short_last_window(seek) && sounds_between(seek, end);
}

// The window's place in the transcript says that it could not be decoded; the next window is
// prompted with none of its text.
void WindowLoop::emit_undecoded(int seek, std::vector<Segment>& out) {
    const int end = std::min(seek + kWindowFrames, n_frames_);
    log::warn(kLog, "The window from {} to {} could not be decoded at any temperature.",
              clock_time(seek), clock_time(end));
    prompt_past_ = initial_past_;
    out.push_back(Segment{seek, end, " " + undecoded_stretch_sentence(seek, end), no_speech_prob_});
}

// Whether the audio from mel frame `start` to `end` may hold speech. Whisper's no-speech
// probability cannot tell on its own: the text a decoder stopped early never got decoded, and a
// window of a few tenths of a second is nearly all padding. Loudness can: a syllable holds
// kMinSoundFrames frames within kSoundRange of the level the recording's speech reaches (its
// 90th percentile frame) and well above its quietest tenth, while the room tone after the last
// word stays further below. Audio of one level throughout (silence, a hum) holds none.
int WindowLoop::sounding_frames(int start, int end) {
    if (levels_.empty()) {
        levels_.resize(static_cast<std::size_t>(n_frames_));
        for (int f = 0; f < n_frames_; ++f) {
            levels_[static_cast<std::size_t>(f)] = model_.loudness(f);
        }
        std::vector<float> sorted = levels_;
        std::sort(sorted.begin(), sorted.end());
        loud_level_ = sorted[sorted.size() * 9 / 10];
        quiet_level_ = sorted[sorted.size() / 10];
    }
    const float least = std::max(loud_level_ - kSoundRange, quiet_level_ + kSoundRange / 2);
    return static_cast<int>(std::count_if(levels_.begin() + start, levels_.begin() + end,
                                          [&](float level) { return level >= least; }));
}

// Where to decode again when a segment of this window's (those from `from` on) has too few
// words for the speech it spans: from its start, without it and the ones after it; or, when it
// opens the window, from the first pause in it, its words kept before that pause. Nothing when
// no segment is so, or no pause would move the window on.
std::optional<int> WindowLoop::again_from(std::vector<Segment>& out, std::size_t from, int seek) {
    if (!params_.redecode_sparse_segments) {
        return std::nullopt;
    }
    const auto sparse = first_sparse(out, from);
    if (!sparse) {
        return std::nullopt;
    }
    Segment& segment = out[*sparse];
    if (segment.t0 > seek) {
        const auto again = static_cast<int>(segment.t0);
        out.resize(*sparse);
        return again;
    }
    const auto pause = first_pause(static_cast<int>(segment.t0), static_cast<int>(segment.t1));
    if (!pause) {
        return std::nullopt;
    }
    segment.t1 = *pause;
    out.resize(*sparse + 1);
    return *pause;
}

// The first frame of `kPauseFrames` quiet ones in [start + kPauseFrames, end).
std::optional<int> WindowLoop::first_pause(int start, int end) {
    int quiet = 0;
    for (int f = start + kPauseFrames; f < end; ++f) {
        quiet = sounding_frames(f, f + 1) == 0 ? quiet + 1 : 0;
        if (quiet == kPauseFrames) {
            return f + 1 - kPauseFrames;
        }
    }
    return std::nullopt;
}

// The first of the segments from `from` on whose few words cannot be all the speech it spans.
std::optional<std::size_t> WindowLoop::first_sparse(const std::vector<Segment>& out,
                                                    std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) {
        const Segment& segment = out[i];
        const int sound =
            sounding_frames(static_cast<int>(segment.t0), static_cast<int>(segment.t1));
        const auto words = std::count(segment.text.begin(), segment.text.end(), ' ') + 1;
        if (sound >= kSparseSpeechFrames && words * kFramesPerWord < sound) {
            return i;
        }
    }
    return std::nullopt;
}

std::expected<int, RunError> WindowLoop::decode_window(int seek) {
    const auto steps = temperature_steps(params_);
    int best = 0;
    fell_back_ = false;
    for (std::size_t it = 0; it < steps.size(); ++it) {
        fell_back_ = it > 0;
        const float t = steps[it];
        const int n = decoders_at(t);
        if (auto decoded = decode_at(t, n, seek); !decoded) {
            return std::unexpected(decoded.error());
        }
        best = rank(n);
        if (it + 1 == steps.size()) {
            break;
        }
        const auto& winner = decoders_[static_cast<std::size_t>(best)];
        const bool fallback =
            winner.failed || (winner.sequence.avg_logprobs < params_.logprob_thold &&
                              no_speech_prob_ < params_.no_speech_thold);
        if (!fallback) {
            break;
        }
        log::debug(kLog, "window at {} decoded badly at temperature {:.1f}; trying the next", seek,
                   t);
    }
    return best;
}

std::expected<void, RunError> WindowLoop::decode_at(float temperature, int n, int seek) {
    for (int j = 0; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        decoder.sequence = Sequence{};
        decoder.seek_delta = kWindowFrames;
        decoder.failed = false;
        decoder.completed = false;
        decoder.has_ts = false;
    }
    prompt_.clear();
    if (!prompt_past_.empty() && temperature < 0.5f && params_.n_max_text_ctx > 0) {
        const auto take = std::min<std::size_t>(
            static_cast<std::size_t>(std::min(params_.n_max_text_ctx, model_.n_text_ctx() / 2)),
            prompt_past_.size());
        prompt_.push_back(vocab_.special().prev);
        prompt_.insert(prompt_.end(), prompt_past_.end() - static_cast<std::ptrdiff_t>(take),
                       prompt_past_.end());
    }
    const int sot_index = static_cast<int>(prompt_.size());
    prompt_.insert(prompt_.end(), prompt_init_.begin(), prompt_init_.end());
    if (auto ran = model_.prompt(prompt_, sot_index, last_, at_sot_); !ran) {
        return std::unexpected(ran.error());
    }
    no_speech_prob_ = no_speech_probability(vocab_, at_sot_);
    process_logits(vocab_, rules_, non_speech_, last_, temperature, decoders_[0]);
    std::vector<int> sources(static_cast<std::size_t>(n), 0);
    sources[0] = -1;
    for (int j = 1; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        decoder.logits = decoders_[0].logits;
        decoder.logprobs = decoders_[0].logprobs;
        decoder.probs = decoders_[0].probs;
    }
    const int prompt_length = static_cast<int>(prompt_.size());
    model_.reorder(sources, prompt_length);
    const int n_max = std::min(model_.n_text_ctx() / 2 - 4, model_.n_text_ctx() - prompt_length);
    std::vector<SlotToken> batch;
    for (int i = 0; i < n_max; ++i) {
        if (auto going = go_on(); !going) {
            return going;
        }
        choose_tokens(i, temperature, n);
        check_states(i, n, seek, n_max);
        batch.clear();
        for (int j = 0; j < n; ++j) {
            const auto& decoder = decoders_[static_cast<std::size_t>(j)];
            if (!decoder.completed && !decoder.failed) {
                batch.push_back({j, decoder.sequence.tokens.back().id});
            }
        }
        if (batch.empty()) {
            break;
        }
        if (auto stepped = model_.step(batch, prompt_length + i, step_logits_); !stepped) {
            return std::unexpected(stepped.error());
        }
        const auto n_vocab = static_cast<std::size_t>(vocab_.size());
        for (std::size_t r = 0; r < batch.size(); ++r) {
            std::span<const float> row(step_logits_.data() + r * n_vocab, n_vocab);
            process_logits(vocab_, rules_, non_speech_, row, temperature,
                           decoders_[static_cast<std::size_t>(batch[r].slot)]);
        }
    }
    return {};
}

void WindowLoop::choose_tokens(int i, float temperature, int n) {
    if (params_.strategy == SamplingStrategy::BeamSearch && temperature <= 0.0f) {
        choose_beams(i, n);
        return;
    }
    for (int j = 0; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        if (decoder.completed || decoder.failed) {
            continue;
        }
        const TokenData token = sample_token(vocab_, decoder, temperature < 1e-6f);
        decoder.sequence.tokens.push_back(token);
        decoder.sequence.sum_logprobs_all += token.plog;
    }
}

// Every live beam proposes its best tokens; the best distinct continuations become the beams.
void WindowLoop::choose_beams(int i, int n) {
    std::vector<BeamCandidate> candidates;
    for (int j = 0; j < n; ++j) {
        const auto& decoder = decoders_[static_cast<std::size_t>(j)];
        if (decoder.completed || decoder.failed) {
            continue;
        }
        for (const auto& token : top_tokens(vocab_, decoder, std::max(1, params_.beam_size))) {
            BeamCandidate candidate{j, decoder.seek_delta, decoder.has_ts, decoder.sequence};
            candidate.sequence.tokens.push_back(token);
            candidate.sequence.sum_logprobs_all += token.plog;
            candidates.push_back(std::move(candidate));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.sequence.sum_logprobs_all > b.sequence.sum_logprobs_all;
    });
    std::vector<int> sources(static_cast<std::size_t>(n), -1);
    std::vector<const BeamCandidate*> chosen;
    std::size_t next = 0;
    for (int j = 0; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        if (decoder.completed || decoder.failed || candidates.empty()) {
            continue;
        }
        const auto taken = [&](const BeamCandidate& c) {
            return std::any_of(chosen.begin(), chosen.end(), [&](const BeamCandidate* other) {
                return same_tokens(c.sequence, other->sequence);
            });
        };
        while (next < candidates.size() && taken(candidates[next])) {
            ++next;
        }
        if (next >= candidates.size()) {
            next = 0;  // fewer distinct continuations than beams: repeat the best ones
        }
        const BeamCandidate& pick = candidates[next++];
        chosen.push_back(&pick);
        // Candidates are copies, so a decoder overwritten here is still read correctly later.
        sources[static_cast<std::size_t>(j)] = pick.decoder;
        decoder.seek_delta = pick.seek_delta;
        decoder.has_ts = pick.has_ts;
        decoder.sequence = pick.sequence;
    }
    model_.reorder(sources, static_cast<int>(prompt_.size()) + i);
}

void WindowLoop::check_states(int i, int n, int seek, int n_max) {
    const auto& special = vocab_.special();
    for (int j = 0; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        if (decoder.completed || decoder.failed) {
            continue;
        }
        auto& result_len = decoder.sequence.result_len;
        const TokenData& token = decoder.sequence.tokens.back();
        if (token.id > special.timestamp_begin) {
            const int seek_delta = 2 * (token.id - special.timestamp_begin);
            if (decoder.has_ts && decoder.seek_delta > seek_delta && result_len < i) {
                decoder.failed = true;  // went back in time
                continue;
            }
            decoder.seek_delta = seek_delta;
            result_len = i + 1;
            decoder.has_ts = true;
        }
        const bool at_end = seek + decoder.seek_delta + end_margin_ >= n_frames_;
        if (token.id == special.eot || (decoder.has_ts && at_end)) {
            if (result_len == 0 && !params_.no_timestamps) {
                if (!at_end) {
                    decoder.failed = true;
                    continue;
                }
                result_len = i + 1;
            }
            if (params_.single_segment || params_.no_timestamps) {
                result_len = i + 1;
                decoder.seek_delta = kWindowFrames;
            }
            decoder.completed = true;
            continue;
        }
        // A window that never closes its text is stuck repeating itself.
        if (i == n_max - 1 && (result_len == 0 || decoder.seek_delta < kWindowFrames / 2)) {
            decoder.failed = true;
        }
    }
}

int WindowLoop::rank(int n) {
    int best = 0;
    double best_score = -INFINITY;
    for (int j = 0; j < n; ++j) {
        auto& decoder = decoders_[static_cast<std::size_t>(j)];
        if (decoder.failed) {
            continue;
        }
        auto& sequence = decoder.sequence;
        sequence.tokens.resize(static_cast<std::size_t>(sequence.result_len));
        score_sequence(sequence, params_.length_penalty);
        if (sequence.result_len > kEntropyMinTokens && sequence.entropy < params_.entropy_thold) {
            decoder.failed = true;  // too repetitive
            continue;
        }
        if (best_score < sequence.score) {
            best_score = sequence.score;
            best = j;
        }
    }
    return best;
}

void WindowLoop::emit(DecoderState& best, int seek, bool no_speech, std::vector<Segment>& out) {
    const auto& special = vocab_.special();
    const auto& tokens = best.sequence.tokens;
    std::vector<Token> past;
    if (!prompt_.empty() && prompt_.front() == special.prev) {
        past.assign(prompt_.begin() + 1,
                    prompt_.end() - static_cast<std::ptrdiff_t>(prompt_init_.size()));
    }
    // Only the tokens up to the result's length prompt the next window, and only when earlier
    // text is wanted there.
    if (!params_.condition_on_previous_text) {
        past = initial_past_;
    } else if (!no_speech) {
        const auto length =
            std::min(tokens.size(), static_cast<std::size_t>(best.sequence.result_len));
        for (std::size_t i = 0; i < length; ++i) {
            past.push_back(tokens[i].id);
        }
    }
    prompt_past_ = std::move(past);
    if (tokens.empty() || no_speech) {
        return;
    }
    // Segment times never pass the end of the audio. In a window of a few tenths of a second,
    // text that takes no time is the decoder's invention: "Please subscribe" heard in the padding.
    const auto clamp = [&](int64_t t) { return std::min<int64_t>(t, n_frames_); };
    const bool short_window = short_last_window(seek);
    const auto add = [&](int64_t t0, int64_t t1, std::string text) {
        Segment segment{clamp(t0), clamp(t1), std::move(text), no_speech_prob_};
        if (short_window && segment.t0 >= segment.t1) {
            log::debug(kLog, "dropped text of no length at the end: {}", segment.text);
            return;
        }
        if (params_.print_realtime) {
            if (params_.print_timestamps) {
                log::info(kLog, "[{} --> {}] {}", clock_time(segment.t0), clock_time(segment.t1),
                          segment.text);
            } else {
                log::info(kLog, "{}", segment.text);
            }
        }
        out.push_back(std::move(segment));
    };
    int64_t t0 = seek + 2 * (tokens.front().tid - special.timestamp_begin);
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token id = tokens[i].id;
        if (params_.print_special || id < special.eot) {
            text += vocab_.text(id);
        }
        if (id > special.timestamp_begin && !params_.single_segment) {
            const int64_t t1 = seek + 2 * (tokens[i].tid - special.timestamp_begin);
            if (!text.empty()) {
                add(t0, t1, std::move(text));
            }
            text.clear();
            while (i + 1 < tokens.size() && tokens[i + 1].id > special.timestamp_begin) {
                ++i;
            }
            t0 = t1;
        }
    }
    if (!text.empty()) {
        add(t0, seek + best.seek_delta, std::move(text));
    }
}

}  // namespace

std::expected<int, RunError> detect_language(DecodingModel& model,
                                             std::vector<float>* probabilities) {
    const auto& vocab = model.vocabulary();
    if (auto encoded = model.encode(0); !encoded) {
        return std::unexpected(encoded.error());
    }
    std::vector<float> last;
    std::vector<float> at_sot;
    const Token sot = vocab.special().sot;
    if (auto ran = model.prompt(std::span<const Token>(&sot, 1), 0, last, at_sot); !ran) {
        return std::unexpected(ran.error());
    }
    const int count =
        std::min<int>(vocab.num_languages(), static_cast<int>(language_codes().size()));
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (last[static_cast<std::size_t>(vocab.language_token(i))] >
            last[static_cast<std::size_t>(vocab.language_token(best))]) {
            best = i;
        }
    }
    if (probabilities != nullptr) {
        const float max = last[static_cast<std::size_t>(vocab.language_token(best))];
        probabilities->assign(static_cast<std::size_t>(count), 0.0f);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            const double e =
                std::exp(last[static_cast<std::size_t>(vocab.language_token(i))] - max);
            (*probabilities)[static_cast<std::size_t>(i)] = static_cast<float>(e);
            sum += e;
        }
        for (float& p : *probabilities) {
            p = static_cast<float>(p / sum);
        }
    }
    return best;
}

namespace {

// The words spoken: notes such as "[Music]" are none.
std::size_t word_count(const std::vector<Segment>& segments) {
    std::size_t words = 0;
    for (const auto& segment : segments) {
        if (!is_non_speech(segment.text)) {
            words += word_starts(segment.text).size();
        }
    }
    return words;
}

}  // namespace

std::expected<std::vector<Segment>, RunError> transcribe(DecodingModel& model, int n_frames,
                                                         const FullParams& params) {
    WindowLoop loop(model, n_frames, params);
    auto heard = loop.run();
    if (!heard || !loop.unsurely_heard() || !loop.holds_speech()) {
        return heard;
    }
    // Speech whose language was too unsure to trust was heard in the fallback language. Where
    // that gave no words, or far fewer than the language heard, the speech was in the other.
    FullParams detected = params;
    detected.language = *loop.unsurely_heard();
    detected.unsure_language.reset();
    auto other = WindowLoop(model, n_frames, detected).run();
    if (!other || word_count(*other) <= 2 * word_count(*heard)) {
        return heard;
    }
    log::info(kLog, "the language {} gave {} words against {}: its text is used",
              *loop.unsurely_heard(), word_count(*other), word_count(*heard));
    return other;
}

}  // namespace wim_dax::stt::engines::whisper_ggml
