/*
 * Turns one whole clip into text. transcribe sets a token budget from the clip's length,
 * generate_tokens runs the encoder once and then the decoder once per token, and decode_tokens
 * joins the pieces. Between steps the decoder's memory lives in a list of named cache entries,
 * which are sent as inputs and refilled from the matching outputs. load must have stored the input
 * names, the tokenizer and the variant first, because the decode loop takes its optional inputs
 * and cache shapes from them.
 */
#include "stt/engines/moonshine/moonshine_engine.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "stt/engines/best_index.h"
#include "stt/engines/file_io.h"
#include "stt/engines/model_file.h"
#include "stt/engines/moonshine/greedy_decoder.h"

namespace wim_dax::stt::engines::moonshine {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::moonshine::model";
constexpr float kSampleRate = 16000.0f;
constexpr float kShortestSeconds = 0.1f;
constexpr float kLongestSeconds = 64.0f;

struct Tensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// Copies shape and values out of a run's outputs, so that they can be used after those outputs are
// gone.
Tensor owned_copy(const TensorView<float>& view) {
    return {view.shape, {view.values.begin(), view.values.end()}};
}

// One entry of the key/value cache: "past_key_values.{layer}.{kind}.{part}" in, "present.…"
// out.
struct CacheEntry {
    std::size_t layer;
    std::string_view kind;  // "decoder" or "encoder"
    std::string input;
    std::string output;
    Tensor value;
};

// The first dimension is 0, so each entry starts with a valid shape and no values. A geometry of 8
// layers gives 8 * 2 * 2 = 32 entries, and their names and shapes must fit the decoder's inputs.
std::vector<CacheEntry> empty_cache(const VariantGeometry& geometry) {
    std::vector<CacheEntry> cache;
    for (std::size_t layer = 0; layer < geometry.decoder_layers; ++layer) {
        for (const std::string_view kind : {"decoder", "encoder"}) {
            for (const std::string_view part : {"key", "value"}) {
                cache.push_back({layer,
                                 kind,
                                 fmt::format("past_key_values.{}.{}.{}", layer, kind, part),
                                 fmt::format("present.{}.{}.{}", layer, kind, part),
                                 {{0, static_cast<std::int64_t>(kAttentionHeads), 1,
                                   static_cast<std::int64_t>(geometry.head_size)},
                                  {}}});
            }
        }
    }
    return cache;
}

// Used to send an optional input only to a model that lists it.
bool declares(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The scores of batch 0 at the last position of logits [batch, positions, vocabulary].
std::expected<std::span<const float>, EngineError> last_scores(const TensorView<float>& logits) {
    // The rank is tested before the dimensions are read. A position count of 0 has to be refused
    // too, as the subtraction below would wrap around.
    if (logits.rank() != 3 || logits.dim(0) == 0 || logits.dim(1) == 0 || logits.dim(2) == 0) {
        return std::unexpected(EngineError::inference(fmt::format(
            "The decoder gave logits of the shape {}, not [batch, positions, vocabulary].",
            shape_text(logits.shape))));
    }
    const std::size_t vocabulary = logits.dim(2);
    // For logits of the shape [1, 3, 100] this skips 2 * 100 values and returns the 100 that
    // follow. The span points into the logits, so it must not outlive them.
    return logits.values.subspan((logits.dim(1) - 1) * vocabulary, vocabulary);
}

}  // namespace

// Layers and head size shape the cache; the token rate sets the budget in transcribe. Variant 7,
// which load selects, gives 8 layers, a head size of 52 and 6 tokens per second.
VariantGeometry variant_geometry(MoonshineVariant variant) {
    if (variant >= 7) {
        return {8, 52, 6.0f};
    }
    const float tokens_per_second = variant == 0 ? 6.0f : variant == 5 ? 8.0f : 13.0f;
    return {6, 36, tokens_per_second};
}

std::expected<MoonshineEngine, EngineError> MoonshineEngine::load(
    const std::filesystem::path& model_dir) {
    const auto encoder_path =
        resolve_model_file(model_dir, "encoder_model", ModelQuantization::None);
    const auto decoder_path =
        resolve_model_file(model_dir, "decoder_model_merged", ModelQuantization::None);
    // Both files are checked before either session is opened, so a missing decoder is reported
    // without loading the encoder first.
    if (auto found = require_files({encoder_path, decoder_path}); !found) {
        return std::unexpected(found.error());
    }
    log::info(kTarget, "Loading Moonshine encoder from {}...", encoder_path.string());
    auto encoder = create_session(encoder_path);
    if (!encoder) {
        return std::unexpected(encoder.error());
    }
    log::info(kTarget, "Loading Moonshine decoder from {}...", decoder_path.string());
    auto decoder = create_session(decoder_path);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    MoonshineEngine engine(std::move(*encoder), std::move(*decoder));
    // Kept for generate_tokens, which looks up the two attention masks in these lists before
    // adding them.
    engine.encoder_input_names_ = engine.encoder_.input_names();
    engine.decoder_input_names_ = engine.decoder_.input_names();
    auto tokenizer = load_tokenizer_json(model_dir);
    if (!tokenizer) {
        return std::unexpected(tokenizer.error());
    }
    engine.tokenizer_ = std::move(*tokenizer);
    engine.variant_ = 7;
    return engine;
}

std::expected<TranscriptionResult, EngineError> MoonshineEngine::transcribe(
    std::span<const float> samples) {
    const float duration = static_cast<float>(samples.size()) / kSampleRate;
    // Rounded up, so a part of a token still counts: 33600 samples are 2.1 s, and 2.1 * 6 = 12.6
    // gives 13 steps. An empty clip gives 0 here and is then refused by generate_tokens.
    const auto max_tokens = static_cast<std::size_t>(
        std::ceil(duration * variant_geometry(variant_).tokens_per_second));
    log::debug(kTarget, "Transcribing {} samples ({:.2f}s), max_length={}", samples.size(),
               duration, max_tokens);
    const auto tokens = generate_tokens(samples, max_tokens);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    // The list still begins with the start token; decode_tokens leaves it out when its id is
    // special or unknown.
    return TranscriptionResult{
        .text = decode_tokens(tokenizer_.vocab, tokenizer_.special_token_ids, *tokens)};
}

std::expected<std::vector<std::int64_t>, EngineError> MoonshineEngine::generate_tokens(
    std::span<const float> samples, std::size_t max_tokens) {
    const float duration = static_cast<float>(samples.size()) / kSampleRate;
    // Both limits are inclusive: 1600 samples (0.1 s) and 1024000 samples (64 s) pass, 1599 do
    // not.
    if (duration < kShortestSeconds || duration > kLongestSeconds) {
        return std::unexpected(EngineError::inference(
            fmt::format("Audio duration must be between 0.1s and 64s, got {:.2f}s", duration)));
    }
    const auto length = static_cast<std::int64_t>(samples.size());
    // One entry per sample, all 1 because nothing is padded. The decoder's mask, when declared, is
    // this same one with the sample count as its length.
    const std::vector<std::int64_t> mask(samples.size(), 1);
    SessionInputs audio;
    audio.add("input_values", {1, length}, samples);
    if (declares(encoder_input_names_, "attention_mask")) {
        audio.add("attention_mask", {1, length}, std::span<const std::int64_t>(mask));
    }
    const auto encoded = encoder_.run(audio);
    if (!encoded) {
        return std::unexpected(encoded.error());
    }
    const auto hidden_view = encoded->tensor<float>("last_hidden_state");
    if (!hidden_view) {
        return std::unexpected(hidden_view.error());
    }
    const Tensor hidden = owned_copy(*hidden_view);
    const bool send_mask = declares(decoder_input_names_, "encoder_attention_mask");

    std::vector<CacheEntry> cache = empty_cache(variant_geometry(variant_));
    GreedyDecoder rule(kEndToken);
    std::vector<std::int64_t> tokens{kStartToken};
    for (std::size_t step = 0; step < max_tokens; ++step) {
        const std::int64_t current = tokens.back();
        // False on the first step, when the cache is still empty, and true afterwards. An array is
        // used because std::vector<bool> does not store plain bools that a span could cover.
        const std::array<bool, 1> use_cache{step > 0};
        SessionInputs inputs;
        // Only the newest token goes in; the earlier ones are represented by the cache entries
        // added below.
        inputs.add("input_ids", {1, 1}, std::span(&current, 1))
            .add("encoder_hidden_states", hidden.shape, std::span<const float>(hidden.values))
            .add("use_cache_branch", {1}, std::span<const bool>(use_cache));
        if (send_mask) {
            inputs.add("encoder_attention_mask", {1, length}, std::span<const std::int64_t>(mask));
        }
        for (const auto& entry : cache) {
            inputs.add(entry.input, entry.value.shape, std::span<const float>(entry.value.values));
        }
        const auto outputs = decoder_.run(inputs);
        if (!outputs) {
            return std::unexpected(outputs.error());
        }
        const auto logits = outputs->tensor<float>("logits");
        if (!logits) {
            return std::unexpected(logits.error());
        }
        const auto scores = last_scores(*logits);
        if (!scores) {
            return std::unexpected(scores.error());
        }
        const auto token = static_cast<std::int64_t>(first_best_index(*scores));
        // Tested before the token is appended, so neither the end token nor the repeat that breaks
        // the limit gets into the result.
        if (rule.step(token) == GreedyDecoder::Step::Stop) {
            break;
        }
        tokens.push_back(token);
        // The encoder entries are computed once, on the first step; they keep those values.
        for (auto& entry : cache) {
            // An entry whose output is not among the results also keeps its old value.
            if ((entry.kind == "encoder" && step > 0) || !outputs->contains(entry.output)) {
                continue;
            }
            const auto present = outputs->tensor<float>(entry.output);
            if (!present) {
                return std::unexpected(present.error());
            }
            // Shape and values are replaced together, since the next step sends both. The copy is
            // needed because the outputs end with this iteration.
            entry.value = owned_copy(*present);
        }
    }
    // Also reached when the budget runs out without an end token. With a budget of 0 the list
    // holds just the start token.
    return tokens;
}

}  // namespace wim_dax::stt::engines::moonshine
