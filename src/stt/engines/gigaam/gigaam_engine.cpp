/*
 * Runs a GigaAM model from audio samples to text. load() finds the files, opens the session and
 * reads the vocabulary, and returns an engine only when each step has worked. transcribe()
 * computes mel features, reorders them for the model, decodes the scores greedily and maps the ids
 * to text through the vocabulary. The blank index fixed at construction links the two halves: it
 * must match the class the model uses for "no token".
 */
#include "stt/engines/gigaam/gigaam_engine.h"

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "stt/engines/ctc_decode.h"
#include "stt/engines/file_io.h"
#include "stt/engines/model_file.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines::gigaam {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::gigaam";

}  // namespace

// blank_idx_ reads the member vocabulary_, not the moved-from parameter, so vocabulary_ must stay
// declared before blank_idx_ in the class. With 33 tokens and no blank line, the blank is class
// 33.
GigaAMEngine::GigaAMEngine(OnnxSession session, Vocabulary vocabulary)
    : session_(std::move(session)),
      vocabulary_(std::move(vocabulary)),
      // Without a "<blk>" line the blank is the class just after the vocabulary.
      blank_idx_(
          vocabulary_.blank_index.value_or(static_cast<std::uint32_t>(vocabulary_.tokens.size()))) {
}

std::expected<GigaAMEngine, EngineError> GigaAMEngine::load(
    const std::filesystem::path& model_dir) {
    const auto model_path = resolve_model_file(model_dir, "model", ModelQuantization::Int8);
    const auto vocab_path = model_dir / "vocab.txt";
    // Checked before the session is created, so a missing file is reported as ModelNotFound with
    // its path. If neither model variant exists, the path named is that of the plain "model.onnx".
    if (auto found = require_files({model_path, vocab_path}); !found) {
        return std::unexpected(found.error());
    }
    log::info(kTarget, "Loading GigaAM model from {}...", model_path.string());
    auto session = create_session(model_path);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto vocabulary = load_vocab(vocab_path);
    if (!vocabulary) {
        return std::unexpected(vocabulary.error());
    }
    GigaAMEngine engine(std::move(*session), std::move(*vocabulary));
    log::info(kTarget, "Loaded vocabulary with {} tokens, blank_idx={}",
              engine.vocabulary_.tokens.size(), engine.blank_idx_);
    return engine;
}

std::expected<TranscriptionResult, EngineError> GigaAMEngine::transcribe(
    std::span<const float> samples) {
    // Less than one window (320 samples) gives no frame, so the answer is an empty text and not an
    // error, and the model is not run.
    if (samples.size() < mel_config_.window_length) {
        return TranscriptionResult{};
    }
    const FeatureMatrix mel = compute_mel_features(samples, mel_config_);
    log::debug(kTarget, "Mel spectrogram shape: [{}, {}]", mel.rows, mel.cols);
    // The model takes bands by frames.
    std::vector<float> features(mel.values.size());
    for (std::size_t f = 0; f < mel.rows; ++f) {
        for (std::size_t band = 0; band < mel.cols; ++band) {
            // Transposes from one row per frame to one row per band. With 99 frames (one second of
            // audio), band 2 of frame 5 goes to 2 * 99 + 5 = 203.
            features[band * mel.rows + f] = mel.at(f, band);
        }
    }
    const auto frames = static_cast<std::int64_t>(mel.rows);
    SessionInputs inputs;
    inputs
        .add("features", {1, static_cast<std::int64_t>(mel.cols), frames},
             std::span<const float>(features))
        .add("feature_lengths", {1}, std::span(&frames, 1));
    const auto outputs = session_.run(inputs);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    const auto scores = outputs->tensor_at<float>(0);
    if (!scores) {
        return std::unexpected(scores.error());
    }
    log::debug(kTarget, "Log probs shape: {}", shape_text(scores->shape));
    // The length is the time axis of the output, which need not equal the number of mel frames
    // sent in. For a rank below 2 the 0 merely avoids reading a missing dimension; the decoder
    // then rejects the rank.
    const std::int64_t valid_length = scores->rank() > 1 ? scores->shape[1] : 0;
    const auto decoded = ctc_greedy_decode(*scores, std::span(&valid_length, 1), blank_idx_);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return TranscriptionResult{.text = tokens_to_text(decoded->front().ids)};
}

std::string GigaAMEngine::tokens_to_text(std::span<const std::int64_t> ids) const {
    std::string text;
    for (const std::int64_t id : ids) {
        // Ids with no vocabulary entry are skipped, which keeps the lookup in range when the model
        // has more classes than the file has lines.
        if (id < 0 || static_cast<std::size_t>(id) >= vocabulary_.tokens.size()) {
            continue;
        }
        const std::string& token = vocabulary_.tokens[static_cast<std::size_t>(id)];
        if (token != "<unk>") {
            // Tokens are appended without a separator, so spaces between words have to be part of
            // the tokens.
            text += token;
        }
    }
    return join_apostrophes(text::trim(text));
}

}  // namespace wim_dax::stt::engines::gigaam
