/*
 * Loads a CTC speech model with its token table and turns samples into text with timed segments.
 * Loading opens the session, reads the metadata that decides between the regular and Nano kinds,
 * checks it against what transcription relies on, and then prepares the tokens. Transcription
 * computes mel features, stacks them, normalises them where the model gives statistics, runs the
 * network and decodes its first output greedily. The kind set while loading decides which inputs
 * are passed and how many leading tokens are dropped.
 */
#include "stt/engines/sense_voice/sense_voice_engine.h"

#include <array>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/engines/ctc_decode.h"
#include "stt/engines/file_io.h"
#include "stt/engines/lfr.h"
#include "stt/engines/mel_features.h"
#include "stt/engines/model_file.h"
#include "stt/engines/model_metadata.h"
#include "stt/engines/sense_voice/base64.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines::sense_voice {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::sense_voice";
constexpr std::size_t kMelBands = 80;
// Output frames before the text in the regular kind: language, emotion, event and
// normalisation tags.
constexpr std::int32_t kRegularTagFrames = 4;
constexpr std::size_t kRegularInputs = 4;
// Stacking settings beyond one second of frames are no SenseVoice model's and would make the
// stacked features grow with the square of the recording.
constexpr std::int32_t kMaxLfrFrames = 100;
// The last token has no successor to end it; this is one output frame at the default shift, 6 *
// 0.01 s.
constexpr float kLastTokenSeconds = 0.06f;

// Used when the metadata names no language at all.
const std::array<std::pair<const char*, std::int32_t>, 6> kDefaultLanguages{
    {{"auto", 0}, {"zh", 3}, {"en", 4}, {"yue", 7}, {"ja", 11}, {"ko", 12}}};

// Reads an i32 key into `field`, keeping the field's value as the default.
std::expected<void, EngineError> read_i32(const OnnxSession& session, std::string_view key,
                                          std::int32_t& field) {
    const auto value = read_metadata_i32(session, key, field);
    if (!value) {
        return std::unexpected(value.error());
    }
    field = **value;
    return {};
}

// An absent key leaves the field empty, which for `neg_mean` means that features are not
// normalised.
std::expected<void, EngineError> read_floats(const OnnxSession& session, std::string_view key,
                                             std::vector<float>& field) {
    auto value = read_metadata_floats(session, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    field = value->value_or(std::vector<float>{});
    return {};
}

// The lower bound matters as much as the upper: both settings are later cast to std::size_t, where
// a negative value would turn huge.
std::expected<void, EngineError> check_lfr_setting(std::string_view key, std::int32_t value) {
    if (value >= 1 && value <= kMaxLfrFrames) {
        return {};
    }
    return std::unexpected(EngineError::config(
        fmt::format("Metadata '{}' is {}, but it must be a number of frames from 1 to {}.", key,
                    value, kMaxLfrFrames)));
}

// Decodes each token in place, so "5L2g" becomes the three UTF-8 bytes of U+4F60. A token that is
// not canonical base64, or whose bytes are not valid UTF-8, keeps its text as it was read.
void decode_base64_tokens(TokenMap& tokens) {
    for (auto& [id, text] : tokens) {
        auto decoded = base64_decode(text);
        if (decoded && text::is_valid_utf8(*decoded)) {
            text = std::move(*decoded);
        }
    }
}

}  // namespace

std::expected<SenseVoiceEngine, EngineError> SenseVoiceEngine::load(
    const std::filesystem::path& model_dir) {
    const auto model_path = resolve_model_file(model_dir, "model", ModelQuantization::Int8);
    const auto tokens_path = model_dir / "tokens.txt";
    if (auto found = require_files({model_path, tokens_path}); !found) {
        return std::unexpected(found.error());
    }
    log::info(kTarget, "Loading SenseVoice model from {}...", model_path.string());
    auto session = create_session(model_path);
    if (!session) {
        return std::unexpected(session.error());
    }
    // The engine is built before the metadata is read because read_metadata() works on its session
    // and fills its fields. An error on the way discards the half-filled engine, so a caller gets
    // only one that passed every check.
    SenseVoiceEngine engine(std::move(*session));
    engine.input_names_ = engine.session_.input_names();
    log::debug(kTarget, "Model inputs: {}", engine.input_names_);
    if (auto read = engine.read_metadata(); !read) {
        return std::unexpected(read.error());
    }
    auto tokens = load_token_map(tokens_path);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    engine.token_map_ = std::move(*tokens);
    // Relies on read_metadata() having set the kind; the tokens of a regular model are left as
    // loaded.
    if (engine.is_nano_) {
        log::info(kTarget, "FunASR Nano model detected, applying base64 decode to tokens");
        decode_base64_tokens(engine.token_map_);
    }
    return engine;
}

// Fills the settings from the session's metadata, the kind first because it decides which other
// keys are read. Absent optional keys keep the defaults of the fields, such as a window of 7 and a
// shift of 6, while a key that fails to read ends the loading.
std::expected<void, EngineError> SenseVoiceEngine::read_metadata() {
    const auto comment = read_metadata_string(session_, "comment");
    if (!comment) {
        return std::unexpected(comment.error());
    }
    // The match is case-sensitive and anywhere in the comment; without a comment the model counts
    // as regular.
    is_nano_ = comment->has_value() && (*comment)->find("Nano") != std::string::npos;

    const auto vocab_size = read_metadata_i32(session_, "vocab_size", std::nullopt);
    if (!vocab_size) {
        return std::unexpected(vocab_size.error());
    }
    // Success with no value means the key is absent, and this is the one key without a fallback.
    if (!*vocab_size) {
        return std::unexpected(EngineError::config("Missing required metadata key: vocab_size"));
    }
    vocab_size_ = **vocab_size;
    std::int32_t normalize = 0;
    for (const auto& [key, field] : {std::pair<const char*, std::int32_t*>{"blank_id", &blank_id_},
                                     {"lfr_window_size", &lfr_window_size_},
                                     {"lfr_window_shift", &lfr_window_shift_},
                                     {"normalize_samples", &normalize}}) {
        if (auto read = read_i32(session_, key, *field); !read) {
            return read;
        }
    }
    normalize_samples_ = normalize != 0;

    // The Nano kind is given no language or normalisation id, so its language table and statistics
    // stay empty.
    if (!is_nano_) {
        for (const auto& [key, field] :
             {std::pair<const char*, std::int32_t*>{"with_itn", &with_itn_},
              {"without_itn", &without_itn_}}) {
            if (auto read = read_i32(session_, key, *field); !read) {
                return read;
            }
        }
        for (const char* code : {"auto", "zh", "en", "ja", "ko", "yue"}) {
            const auto id = read_metadata_i32(session_, fmt::format("lang_{}", code), std::nullopt);
            if (!id) {
                return std::unexpected(id.error());
            }
            // A language the model does not declare is left out, and run() then refuses its code.
            if (*id) {
                language_ids_[code] = **id;
            }
        }
        // The defaults replace an empty table and never fill gaps: a model that declares just
        // `lang_en` does not know "zh".
        if (language_ids_.empty()) {
            language_ids_.insert(kDefaultLanguages.begin(), kDefaultLanguages.end());
        }
        if (auto read = read_floats(session_, "neg_mean", neg_mean_); !read) {
            return read;
        }
        if (auto read = read_floats(session_, "inv_stddev", inv_stddev_); !read) {
            return read;
        }
    }
    log::info(kTarget,
              "Model metadata: vocab_size={}, lfr_window_size={}, lfr_window_shift={}, is_nano={}",
              vocab_size_, lfr_window_size_, lfr_window_shift_, is_nano_);
    // Comes last, since the checks need the kind, the stacking settings and the statistics.
    return check_model_shape();
}

std::expected<void, EngineError> SenseVoiceEngine::check_model_shape() const {
    if (auto check = check_lfr_setting("lfr_window_size", lfr_window_size_); !check) {
        return check;
    }
    if (auto check = check_lfr_setting("lfr_window_shift", lfr_window_shift_); !check) {
        return check;
    }
    // One stacked row joins a whole window of mel frames: 7 frames of 80 bands make 560 columns,
    // and each column needs its own mean and deviation. Longer statistics are accepted, and an
    // empty `neg_mean` skips the check because normalisation is then skipped too.
    const std::size_t width = static_cast<std::size_t>(lfr_window_size_) * kMelBands;
    if (!neg_mean_.empty() && (neg_mean_.size() < width || inv_stddev_.size() < width)) {
        return std::unexpected(EngineError::config(fmt::format(
            "Metadata 'neg_mean' and 'inv_stddev' hold {} and {} values, but the stacked features "
            "have {} columns.",
            neg_mean_.size(), inv_stddev_.size(), width)));
    }
    // run() indexes the input names by position without a bounds check, and transcribe() reads
    // output 0, so both counts are settled here.
    const std::size_t needed = is_nano_ ? 1 : kRegularInputs;
    if (input_names_.size() < needed || session_.outputs().empty()) {
        return std::unexpected(EngineError::inference(fmt::format(
            "The SenseVoice model declares {} inputs and {} outputs, but needs {} inputs and an "
            "output.",
            input_names_.size(), session_.outputs().size(), needed)));
    }
    return {};
}

// Passes the features as a batch of one and, for the regular kind, three single-value inputs.
// Inputs are matched by their declared position, not by name: features, length, language,
// normalisation. The Nano kind ignores `language` and `use_itn`, so an unknown code is an error
// for regular models only.
std::expected<SessionOutputs, EngineError> SenseVoiceEngine::run(const FeatureMatrix& features,
                                                                 std::string_view language,
                                                                 bool use_itn) {
    const std::vector<std::int64_t> feature_shape{1, static_cast<std::int64_t>(features.rows),
                                                  static_cast<std::int64_t>(features.cols)};
    SessionInputs inputs;
    inputs.add(input_names_[0], feature_shape, std::span<const float>(features.values));
    if (!is_nano_) {
        std::int32_t language_id = 0;
        if (!language.empty()) {
            const auto found = language_ids_.find(language);
            if (found == language_ids_.end()) {
                return std::unexpected(
                    EngineError::config(fmt::format("Unknown language: {}", language)));
            }
            language_id = found->second;
        }
        // The length is that of the stacked rows, without the tag frames the model adds to its
        // output.
        const std::int32_t rows = static_cast<std::int32_t>(features.rows);
        const std::int32_t itn = use_itn ? with_itn_ : without_itn_;
        inputs.add(input_names_[1], {1}, std::span(&rows, 1))
            .add(input_names_[2], {1}, std::span(&language_id, 1))
            .add(input_names_[3], {1}, std::span(&itn, 1));
    }
    return session_.run(inputs);
}

std::expected<TranscriptionResult, EngineError> SenseVoiceEngine::transcribe(
    std::span<const float> samples, std::string_view language, bool use_itn) {
    const FeatureMatrix fbank =
        compute_mel_features(samples, sense_voice_mel_config(normalize_samples_));
    log::debug(kTarget, "FBANK features: [{}, {}]", fbank.rows, fbank.cols);
    // Stacking has to come before normalisation, whose statistics hold a value for each stacked
    // column and not for each mel band.
    FeatureMatrix features = apply_lfr(fbank, static_cast<std::size_t>(lfr_window_size_),
                                       static_cast<std::size_t>(lfr_window_shift_));
    log::debug(kTarget, "After LFR: [{}, {}]", features.rows, features.cols);
    // With no stacked row the network is not run: the result is empty, and the language code goes
    // unchecked.
    if (features.rows == 0) {
        return TranscriptionResult{};
    }
    // check_model_shape() has made sure that both vectors cover every column once `neg_mean` is
    // not empty.
    if (!neg_mean_.empty() && !is_nano_) {
        apply_cmvn(features, neg_mean_, inv_stddev_);
    }
    const auto outputs = run(features, language, use_itn);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    const auto scores = outputs->tensor_at<float>(0);
    if (!scores) {
        return std::unexpected(scores.error());
    }
    log::debug(kTarget, "Logits shape: {}", shape_text(scores->shape));
    const std::int32_t skipped = is_nano_ ? 0 : kRegularTagFrames;
    // The decoder needs the number of frames that count. A regular model yields one per stacked
    // row plus the tags, so 50 rows give 54; for the Nano kind it is the second axis of the
    // scores, or 0 if there is none.
    const std::int64_t valid_length =
        is_nano_ ? (scores->rank() > 1 ? scores->shape[1] : 0)
                 : static_cast<std::int64_t>(features.rows) + kRegularTagFrames;
    const auto decoded = ctc_greedy_decode(*scores, std::span(&valid_length, 1), blank_id_);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    // The batch holds one recording, so its tokens are the first entry.
    return assemble_result(decoded->front(), skipped);
}

// Builds the text and the segments from the same tokens, leaving out the first `skipped` ones.
// `pieces` and `times` grow together, so an index means the same token in both.
TranscriptionResult SenseVoiceEngine::assemble_result(const CtcTokens& decoded,
                                                      std::int32_t skipped) const {
    std::string transcript;
    std::vector<std::string> pieces;
    std::vector<float> times;
    // With no more than `skipped` tokens the loop does not run, and the result has empty text and
    // no segments.
    for (std::size_t i = static_cast<std::size_t>(skipped); i < decoded.ids.size(); ++i) {
        const auto found = token_map_.find(decoded.ids[i]);
        // An id missing from the table adds nothing to the text but still gets a segment, with an
        // empty piece.
        const std::string piece = found == token_map_.end() ? std::string() : found->second;
        transcript += replace_word_boundary(piece);
        pieces.push_back(piece);
        // Frames count from the start of the output, so the tag frames are taken off first. Each
        // remaining one spans `lfr_window_shift_` mel frames of 10 ms: frame 14 with 4 skipped and
        // a shift of 6 starts at 10 * 6 * 0.01 = 0.6 s.
        times.push_back(static_cast<float>(decoded.frames[i] - skipped) *
                        static_cast<float>(lfr_window_shift_) * 0.01f);
    }
    // Trimming removes the space that a word mark on the first token leaves at the front.
    TranscriptionResult result{.text = join_apostrophes(text::trim(transcript))};
    // `segments` stays unset when there are no tokens, rather than holding an empty list.
    if (times.empty()) {
        return result;
    }
    result.segments.emplace();
    for (std::size_t i = 0; i < times.size(); ++i) {
        // A token lasts until the next one starts, so pauses belong to the token before them.
        const float end = i + 1 < times.size() ? times[i + 1] : times[i] + kLastTokenSeconds;
        result.segments->push_back({times[i], end, std::move(pieces[i])});
    }
    return result;
}

}  // namespace wim_dax::stt::engines::sense_voice
