#pragma once

// Whisper's long-form transcription: 30 s windows decoded with timestamps, greedy or beam search,
// falling back to sampling at higher temperatures when a window decodes badly, skipping windows
// without speech, and cut into segments at the timestamps. Where whisper.cpp drops the last second
// of the audio after the last window's text, it is decoded too when it sounds. A window that no
// temperature decodes is marked in the text (undecoded_stretch.h) instead of shown or dropped.

#include <expected>
#include <span>
#include <vector>

#include "stt/engines/whisper_ggml/full_params.h"
#include "stt/engines/whisper_ggml/vocabulary.h"

namespace wim_dax::stt::engines::whisper_ggml {

struct SlotToken {
    int slot = 0;
    Token token = 0;
};

// What the window loop needs of a model: the real one, or scripted logits in tests.
class DecodingModel {
public:
    virtual ~DecodingModel() = default;

    virtual const Vocabulary& vocabulary() const = 0;
    virtual int n_audio_ctx() const = 0;
    virtual int n_text_ctx() const = 0;
    // The mean log-mel value of mel frame `frame` of the audio: 0.25 more is ten times the power.
    virtual float loudness(int frame) const = 0;

    virtual void set_slots(int n) = 0;
    // Encodes the window that starts at mel frame `seek`.
    virtual std::expected<void, RunError> encode(int seek) = 0;
    // Forgets every slot's tokens and runs `tokens` on slot 0; `last` receives the logits after
    // the last token, `at_sot` those after tokens[sot_index].
    virtual std::expected<void, RunError> prompt(std::span<const Token> tokens, int sot_index,
                                                 std::vector<float>& last,
                                                 std::vector<float>& at_sot) = 0;
    // Slot j continues from the tokens of slot sources[j] (see Decoder::reorder).
    virtual void reorder(std::span<const int> sources, int length) = 0;
    // Appends each token to its slot at `position`; `logits` receives one row per token.
    virtual std::expected<void, RunError> step(std::span<const SlotToken> tokens, int position,
                                               std::vector<float>& logits) = 0;
};

// The language token likeliest after the start token in the first window, as an index into
// language_codes(); `probabilities` (when given) receives one value per language.
std::expected<int, RunError> detect_language(DecodingModel& model,
                                             std::vector<float>* probabilities = nullptr);

// Transcribes audio whose spectrogram holds `n_frames` frames of its own (LogMel::n_len_org).
std::expected<std::vector<Segment>, RunError> transcribe(DecodingModel& model, int n_frames,
                                                         const FullParams& params);

}  // namespace wim_dax::stt::engines::whisper_ggml
