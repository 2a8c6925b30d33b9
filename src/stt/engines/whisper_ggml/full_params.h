#pragma once

// What one transcription is asked to do and what it gives back.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"

namespace wim_dax::stt::engines::whisper_ggml {

enum class SamplingStrategy { Greedy, BeamSearch };

struct FullParams {
    SamplingStrategy strategy = SamplingStrategy::Greedy;
    int n_threads = cpu_math::threads_for_allowed_cpus(4);
    int n_max_text_ctx = 16384;  // tokens of earlier text given as prompt, at most
    // Whether a window is prompted with the text of the windows before it (else only with the
    // initial prompt). The earlier text makes a decoder that has just written it skip the same
    // or like words at the start of the next window, so that whole sentences are lost.
    bool condition_on_previous_text = true;
    // Whether a segment with far fewer words than the speech it spans (the decoder went past a
    // sentence to the next timestamp) is decoded again, from its start, as the first of a window.
    bool redecode_sparse_segments = false;
    // Whether a window whose text closed in speech is followed by one that starts before that
    // speech: in the pause just before it, or at the window's last segment, heard again.
    bool start_windows_in_pauses = false;
    // Whether a segment is narrowed to its speech where its timestamps took in more than 2 s of
    // silence before or after it, and split where it holds such a silence inside, so that no
    // subtitle stays up over silence.
    bool fit_segments_to_speech = false;
    // Whether a window that no temperature decodes stands in the text as the sentence of
    // undecoded_stretch.h (else its failed text shows, as in whisper.cpp, or it is skipped as
    // silence).
    bool mark_undecoded_windows = false;
    bool translate = false;
    bool no_timestamps = false;
    bool single_segment = false;
    bool print_special = false;     // special tokens appear in the segment texts
    bool print_progress = false;    // progress is logged
    bool print_realtime = false;    // segments are logged as they are found
    bool print_timestamps = false;  // with their times
    std::optional<std::string> initial_prompt;
    std::optional<std::string> language = "en";  // nothing: detect it
    // Detecting it: the language used where the likeliest is less likely than
    // `least_language_probability`; where that language gives no words, or far fewer than the
    // likeliest, the likeliest is used after all.
    std::optional<std::string> unsure_language;
    float least_language_probability = 0.0f;
    bool suppress_blank = true;
    bool suppress_nst = false;  // non-speech tokens
    float temperature = 0.0f;
    float max_initial_ts = 1.0f;
    float length_penalty = -1.0f;
    float temperature_inc = 0.2f;
    float entropy_thold = 2.4f;
    float logprob_thold = -1.0f;
    float no_speech_thold = 0.6f;
    int best_of = -1;    // samples at a temperature above 0
    int beam_size = -1;  // beams at temperature 0 with beam search
    float patience = -1.0f;
    // Once it reads true, the run ends before its next window or decoder step with
    // kErrorStopped: for work whose result is no longer wanted.
    const std::atomic<bool>* stop = nullptr;
};

// The defaults of a strategy: five samples for greedy decoding, five beams for beam search.
FullParams default_full_params(SamplingStrategy strategy);

struct Segment {
    int64_t t0 = 0;  // hundredths of a second from the first sample
    int64_t t1 = 0;
    std::string text;
    float no_speech_prob = 0.0f;
};

// Failure codes of a transcription.
inline constexpr int kErrorSpectrogram = -1;
inline constexpr int kErrorLanguage = -3;
inline constexpr int kErrorEncoder = 7;
inline constexpr int kErrorDecoder = 8;
inline constexpr int kErrorStopped = 9;

struct RunError {
    int code = 0;
    std::string message;  // a complete sentence for the log
};

}  // namespace wim_dax::stt::engines::whisper_ggml
