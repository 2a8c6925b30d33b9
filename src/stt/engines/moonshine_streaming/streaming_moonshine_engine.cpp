/*
 * Turns a clip into text with five ONNX sessions run as a chain. The frontend makes features from
 * the samples chunk by chunk, the encoder and adapter turn them into memory, a further session
 * derives the cross-attention cache from the memory, and the decoder then gives one token per
 * step. All progress lives in a StreamingState that generate_tokens creates for each call, so one
 * clip does not affect the next. Every buffer there has a count or length beside it or a size
 * fixed by the configuration, and the input shapes are built from these, so buffer and count must
 * change together. The first failure ends the call and its state is dropped.
 */
#include "stt/engines/moonshine_streaming/streaming_moonshine_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/engines/best_index.h"
#include "stt/engines/file_io.h"
#include "stt/engines/json_file.h"
#include "stt/engines/moonshine/greedy_decoder.h"
#include "stt/engines/moonshine_streaming/token_table.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines::moonshine_streaming {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::moonshine::streaming";
// Time positions that each convolution carries from one chunk to the next, the last dimension of
// both conv buffers.
constexpr std::size_t kConvCarry = 4;
constexpr float kTokensPerSecond = 6.5f;
// The constructor takes the sessions by index in this order, so both must be changed together.
constexpr const char* kComponents[] = {"frontend", "encoder", "adapter", "cross_kv", "decoder_kv"};

EngineError too_small(std::string_view output, const TensorView<float>& tensor,
                      std::string_view needed) {
    return EngineError::inference(fmt::format("{} has the shape {}, but {} is needed", output,
                                              shape_text(tensor.shape), needed));
}

// a * b * c * d, or nullopt on overflow.
std::optional<std::size_t> product(std::initializer_list<std::uint64_t> factors) {
    std::uint64_t result = 1;
    for (const std::uint64_t factor : factors) {
        // Divides before multiplying, so the overflow is found before it happens. The test for 0
        // avoids a division by zero; a zero factor just makes the product 0.
        if (factor != 0 && result > std::numeric_limits<std::size_t>::max() / factor) {
            return std::nullopt;
        }
        result *= factor;
    }
    return static_cast<std::size_t>(result);
}

// The first `count` values of `tensor`, when it holds that many.
std::expected<std::vector<float>, EngineError> first_values(const TensorView<float>& tensor,
                                                            std::string_view output,
                                                            std::optional<std::size_t> count) {
    // A missing count means that the product overflowed, which no tensor could satisfy. Surplus
    // values are ignored, so callers get exactly the count they asked for.
    if (!count || tensor.values.size() < *count) {
        return std::unexpected(EngineError::inference(
            fmt::format("{} holds {} values, fewer than the configuration needs", output,
                        tensor.values.size())));
    }
    return std::vector<float>(tensor.values.begin(), tensor.values.begin() + *count);
}

// Reads a scalar output such as a counter; the shape does not matter as long as there is one
// value.
template <typename T>
std::expected<T, EngineError> first_value(const SessionOutputs& outputs, std::string_view name) {
    const auto tensor = outputs.tensor<T>(name);
    if (!tensor) {
        return std::unexpected(tensor.error());
    }
    if (tensor->values.empty()) {
        return std::unexpected(EngineError::inference(fmt::format("{} holds no value", name)));
    }
    return tensor->values.front();
}

// Attention keys and values of all layers, [depth, 1, nheads, length, head_dim] each.
struct AttentionCache {
    std::vector<float> keys;
    std::vector<float> values;
    // Number of positions held, the fourth dimension of both buffers.
    std::int32_t length = 0;
};

// Takes the length from the key tensor and all other dimensions from the configuration, then
// demands enough values in both tensors. With depth 6, 8 heads, length 10 and head_dim 40, each
// must hold 6 * 8 * 10 * 40 = 19200 values. Serves the cross-attention and the self-attention
// outputs alike.
std::expected<AttentionCache, EngineError> read_attention(const SessionOutputs& outputs,
                                                          std::string_view key_name,
                                                          std::string_view value_name,
                                                          const StreamingConfig& config) {
    const auto keys = outputs.tensor<float>(key_name);
    if (!keys) {
        return std::unexpected(keys.error());
    }
    const auto values = outputs.tensor<float>(value_name);
    if (!values) {
        return std::unexpected(values.error());
    }
    // Four dimensions are enough to read the length below; the fifth is covered by the count of
    // values.
    if (keys->rank() < 4) {
        return std::unexpected(too_small(key_name, *keys, "[depth, 1, nheads, length, head_dim]"));
    }
    const std::size_t length = keys->dim(3);
    const auto count = product({config.depth, config.nheads, length, config.head_dim});
    auto key_values = first_values(*keys, key_name, count);
    if (!key_values) {
        return std::unexpected(key_values.error());
    }
    auto value_values = first_values(*values, value_name, count);
    if (!value_values) {
        return std::unexpected(value_values.error());
    }
    return AttentionCache{std::move(*key_values), std::move(*value_values),
                          static_cast<std::int32_t>(length)};
}

// Shapes are signed, while configuration values and lengths are unsigned. Writing them straight
// into a braced shape would be a narrowing conversion, which does not compile.
std::vector<std::int64_t> dims(std::initializer_list<std::uint64_t> values) {
    std::vector<std::int64_t> shape;
    for (const auto value : values) {
        shape.push_back(static_cast<std::int64_t>(value));
    }
    return shape;
}

}  // namespace

// Everything known about one clip so far. The features hold feature_frames * encoder_dim values
// and the memory holds memory_frames * decoder_dim. encoded_frames, memory_frames and pos_offset
// start at 0 and grow together in encode_new_frames, which brings encoded_frames level with
// feature_frames.
struct StreamingState {
    std::vector<float> sample_buffer;
    // This and the buffers around it up to frame_count are the frontend's carry: sent with each
    // chunk and replaced by what the run returns.
    std::int64_t sample_len = 0;
    std::vector<float> conv1_buffer;
    std::vector<float> conv2_buffer;
    std::int64_t frame_count = 0;
    std::vector<float> features;
    std::int32_t feature_frames = 0;
    std::int32_t encoded_frames = 0;
    std::int64_t pos_offset = 0;
    std::vector<float> memory;
    std::int32_t memory_frames = 0;
    std::vector<float> k_cross;
    std::vector<float> v_cross;
    std::int32_t cross_len = 0;
    // False while the cross-attention cache does not cover the current memory; decode_step then
    // rebuilds it.
    bool cross_valid = false;
    std::vector<float> k_self;
    std::vector<float> v_self;
    // Positions in the decoder's own cache, 0 before the first token.
    std::int32_t self_len = 0;
};

// Needs one session per entry of kComponents, in that order. load guarantees this, since it gives
// up as soon as one component fails.
StreamingMoonshineEngine::StreamingMoonshineEngine(std::vector<OnnxSession> sessions,
                                                   std::vector<std::string> tokens,
                                                   StreamingConfig config)
    : frontend_(std::move(sessions[0])),
      encoder_(std::move(sessions[1])),
      adapter_(std::move(sessions[2])),
      cross_kv_(std::move(sessions[3])),
      decoder_kv_(std::move(sessions[4])),
      token_table_(std::move(tokens)),
      config_(config) {}

std::expected<StreamingMoonshineEngine, EngineError> StreamingMoonshineEngine::load(
    const std::filesystem::path& model_dir) {
    const auto json = read_json_file(model_dir / "streaming_config.json");
    if (!json) {
        return std::unexpected(json.error());
    }
    // Checked before any session is opened, so a bad configuration is refused without loading the
    // models.
    const auto config = parse_streaming_config(*json);
    if (!config) {
        return std::unexpected(config.error());
    }
    std::vector<OnnxSession> sessions;
    for (const char* name : kComponents) {
        auto session = load_component(model_dir, name);
        if (!session) {
            return std::unexpected(session.error());
        }
        sessions.push_back(std::move(*session));
    }
    auto tokens = read_tokenizer_bin(model_dir);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    log::info(kTarget, "Loaded streaming model from {}", quoted_path(model_dir));
    return StreamingMoonshineEngine(std::move(sessions), std::move(*tokens), *config);
}

std::expected<OnnxSession, EngineError> StreamingMoonshineEngine::load_component(
    const std::filesystem::path& model_dir, std::string_view name) {
    const auto ort = model_dir / fmt::format("{}.ort", name);
    const auto onnx = model_dir / fmt::format("{}.onnx", name);
    // The .ort file wins when both exist. When neither does, the error names the .ort path.
    const auto chosen = has_metadata(ort) ? ort : onnx;
    if (!has_metadata(chosen)) {
        return std::unexpected(EngineError::model_not_found(ort));
    }
    log::info(kTarget, "Loading streaming model component: {}", chosen.string());
    return create_session(chosen, 1);
}

std::expected<std::vector<std::string>, EngineError> StreamingMoonshineEngine::read_tokenizer_bin(
    const std::filesystem::path& model_dir) {
    const auto path = model_dir / "tokenizer.bin";
    if (!has_metadata(path)) {
        return std::unexpected(EngineError::model_not_found(path));
    }
    const auto bytes = read_file(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // An empty table is refused here, as transcribe would otherwise skip every id and return empty
    // text.
    auto table = parse_token_table(*bytes);
    if (table.empty()) {
        return std::unexpected(EngineError::config("No tokens found in tokenizer.bin"));
    }
    return table;
}

std::expected<TranscriptionResult, EngineError> StreamingMoonshineEngine::transcribe(
    std::span<const float> samples) {
    const auto tokens = generate_tokens(samples);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    std::string bytes;
    for (const std::int64_t id : *tokens) {
        // The sign is tested first, because the cast would turn a negative id into a huge index.
        // Ids beyond the table add nothing to the text.
        if (id < 0 || static_cast<std::size_t>(id) >= token_table_.size()) {
            continue;
        }
        const std::string& entry = token_table_[static_cast<std::size_t>(id)];
        // Special tokens such as <s> and </s> never reach the text.
        if (entry.size() >= 3 && entry.front() == '<' && entry.back() == '>') {
            // Any entry of three or more characters in angle brackets is dropped; a bare "<>"
            // stays.
            continue;
        }
        bytes += entry;
    }
    // Decoded only after joining, so a character split over several tokens comes out whole.
    // Trimming has to follow the replacement, because a leading word mark becomes a space only
    // then.
    const std::string text = replace_word_boundary(text::utf8_lossy(bytes));
    return TranscriptionResult{.text = std::string(text::trim(text))};
}

std::expected<std::vector<std::int64_t>, EngineError> StreamingMoonshineEngine::generate_tokens(
    std::span<const float> samples) {
    // Starts from silence: zeroed carry buffers and all counters at 0. The conv buffers get the
    // sizes that run_frontend states in its shapes.
    StreamingState state{
        .sample_buffer = std::vector<float>(kSampleBufferLength, 0.0f),
        .conv1_buffer = std::vector<float>(config_.d_model_frontend * kConvCarry, 0.0f),
        .conv2_buffer = std::vector<float>(config_.c1 * kConvCarry, 0.0f),
    };
    for (std::size_t start = 0; start < samples.size(); start += kChunkSamples) {
        // The last chunk may be shorter than the others; without the limit, subspan would reach
        // past the end. An empty clip skips the loop altogether.
        const auto chunk = samples.subspan(start, std::min(kChunkSamples, samples.size() - start));
        if (auto ran = run_frontend(state, chunk); !ran) {
            return std::unexpected(ran.error());
        }
    }
    // Runs once after all chunks, so the encoder gets the whole clip in a single window with no
    // earlier context.
    if (auto encoded = encode_new_frames(state); !encoded) {
        return std::unexpected(encoded.error());
    }
    // A clip too short to give a frame is an empty result, not an error; compute_cross_kv would
    // refuse it.
    if (state.memory_frames == 0) {
        return std::vector<std::int64_t>{};
    }
    if (auto cross = compute_cross_kv(state); !cross) {
        return std::unexpected(cross.error());
    }
    const float seconds = static_cast<float>(samples.size()) / 16000.0f;
    // The smaller of two limits: 2 s allow 2 * 6.5 = 13 tokens, while 100 s would allow 650 and
    // are cut to 448 when max_seq_len has its default.
    const auto max_tokens = std::min<std::uint64_t>(
        config_.max_seq_len, static_cast<std::uint64_t>(std::ceil(seconds * kTokensPerSecond)));

    moonshine::GreedyDecoder rule(static_cast<std::int64_t>(config_.eos_id));
    std::vector<std::int64_t> tokens;
    // The begin token is only the first decoder input and is not part of the returned list.
    std::int64_t current = static_cast<std::int64_t>(config_.bos_id);
    for (std::uint64_t step = 0; step < max_tokens; ++step) {
        const auto token = decode_step(state, current);
        if (!token) {
            return std::unexpected(token.error());
        }
        // Asked before the token is stored, so the end token is never returned.
        if (rule.step(*token) == moonshine::GreedyDecoder::Step::Stop) {
            break;
        }
        tokens.push_back(*token);
        current = *token;
    }
    return tokens;
}

// Runs one chunk with the carry of the previous one, appends the new features and then stores the
// new carry. Chunks must therefore come in the order of the audio, each exactly once.
std::expected<void, EngineError> StreamingMoonshineEngine::run_frontend(
    StreamingState& state, std::span<const float> chunk) {
    SessionInputs inputs;
    inputs.add("audio_chunk", {1, static_cast<std::int64_t>(chunk.size())}, chunk)
        .add("sample_buffer", {1, static_cast<std::int64_t>(kSampleBufferLength)},
             std::span<const float>(state.sample_buffer))
        .add("sample_len", {1}, std::span(&state.sample_len, 1))
        .add("conv1_buffer", dims({1, config_.d_model_frontend, kConvCarry}),
             std::span<const float>(state.conv1_buffer))
        .add("conv2_buffer", dims({1, config_.c1, kConvCarry}),
             std::span<const float>(state.conv2_buffer))
        .add("frame_count", {1}, std::span(&state.frame_count, 1));
    const auto outputs = frontend_.run(inputs);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    const auto features = outputs->tensor<float>("features");
    if (!features) {
        return std::unexpected(features.error());
    }
    // Rank 3 is needed because the width is read from the third dimension below.
    if (features->rank() < 3) {
        return std::unexpected(too_small("features", *features, "[1, frames, encoder_dim]"));
    }
    const std::size_t frames = features->dim(1);
    // With no frames there is nothing to append or check, but the carry below must still be taken
    // over, or the samples of this chunk would be lost to the next.
    if (frames > 0) {
        const std::size_t count = frames * config_.encoder_dim;
        if (features->dim(2) != config_.encoder_dim || features->values.size() < count) {
            return std::unexpected(
                too_small("features", *features, "[1, frames, encoder_dim] with that encoder_dim"));
        }
        // Appends exactly frames * encoder_dim values and ignores any surplus, because
        // encode_new_frames finds a frame by multiplying its index by that width.
        state.features.insert(state.features.end(), features->values.begin(),
                              features->values.begin() + static_cast<std::ptrdiff_t>(count));
        state.feature_frames += static_cast<std::int32_t>(frames);
    }

    const auto sample_buffer = outputs->tensor<float>("sample_buffer_out");
    if (!sample_buffer) {
        return std::unexpected(sample_buffer.error());
    }
    // Unlike the conv buffers below, this one must come back in full, as its fixed length is part
    // of the next input shape.
    auto next_buffer = first_values(*sample_buffer, "sample_buffer_out", kSampleBufferLength);
    if (!next_buffer) {
        return std::unexpected(next_buffer.error());
    }
    state.sample_buffer = std::move(*next_buffer);
    const auto sample_len = first_value<std::int64_t>(*outputs, "sample_len_out");
    if (!sample_len) {
        return std::unexpected(sample_len.error());
    }
    state.sample_len = *sample_len;
    // A carry output holding fewer values fills the front of the buffer; the rest is zero.
    for (const auto& [name, buffer] : {std::pair{"conv1_buffer_out", &state.conv1_buffer},
                                       std::pair{"conv2_buffer_out", &state.conv2_buffer}}) {
        const auto carry = outputs->tensor<float>(name);
        if (!carry) {
            return std::unexpected(carry.error());
        }
        const std::size_t kept = std::min(buffer->size(), carry->values.size());
        // copy_n returns the place after the last copied value, and the zeros start there. The
        // buffer keeps its size, which the input shape relies on.
        std::fill(std::copy_n(carry->values.begin(), kept, buffer->begin()), buffer->end(), 0.0f);
    }
    const auto frame_count = first_value<std::int64_t>(*outputs, "frame_count_out");
    if (!frame_count) {
        return std::unexpected(frame_count.error());
    }
    state.frame_count = *frame_count;
    return {};
}

std::expected<void, EngineError> StreamingMoonshineEngine::encode_new_frames(
    StreamingState& state) {
    // Frames that the frontend has made but the encoder has not yet seen. With none, the call
    // succeeds and changes nothing.
    const std::int32_t new_frames = state.feature_frames - state.encoded_frames;
    if (new_frames <= 0) {
        return {};
    }
    // The encoder sees up to 16 frames per layer of left context before the new ones.
    const std::int64_t context = 16 * static_cast<std::int64_t>(config_.depth);
    // With depth 6 the context is 96 frames: after 200 encoded frames the window starts at 104,
    // after 50 it starts at 0 instead of at -46.
    const auto start =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, state.encoded_frames - context));
    const std::size_t width = config_.encoder_dim;
    SessionInputs window;
    // The window runs from that start to the newest frame, so it holds the context and all new
    // frames.
    window.add("features",
               dims({1, static_cast<std::uint64_t>(state.feature_frames - start), width}),
               std::span<const float>(state.features).subspan(start * width));
    const auto encoder_outputs = encoder_.run(window);
    if (!encoder_outputs) {
        return std::unexpected(encoder_outputs.error());
    }
    const auto encoded = encoder_outputs->tensor<float>("encoded");
    if (!encoded) {
        return std::unexpected(encoded.error());
    }
    if (encoded->rank() != 3 || encoded->dim(0) == 0 || encoded->dim(2) != width) {
        return std::unexpected(too_small("encoded", *encoded, "[1, frames, encoder_dim]"));
    }
    // Number of context frames at the front of the window. In the example above it is 200 - 104 =
    // 96, so with 30 new frames the encoder must return at least 126.
    const std::int32_t offset = state.encoded_frames - start;
    const std::size_t total = encoded->dim(1);
    if (total < static_cast<std::size_t>(offset + new_frames)) {
        return std::unexpected(EngineError::inference(
            fmt::format("Encoder window misaligned: start={}, new_frames={}, total={}", offset,
                        new_frames, total)));
    }
    SessionInputs adapter_inputs;
    // Only the new frames go on to the adapter, since the context frames were adapted in an
    // earlier call. pos_offset is the number of frames adapted before, which places these in the
    // clip.
    adapter_inputs
        .add("encoded", dims({1, static_cast<std::uint64_t>(new_frames), width}),
             encoded->values.subspan(offset * width, new_frames * width))
        .add("pos_offset", {1}, std::span(&state.pos_offset, 1));
    const auto adapted = adapter_.run(adapter_inputs);
    if (!adapted) {
        return std::unexpected(adapted.error());
    }
    const auto memory = adapted->tensor<float>("memory");
    if (!memory) {
        return std::unexpected(memory.error());
    }
    // The adapter changes the width from encoder_dim to decoder_dim, one memory row for each new
    // frame.
    const auto added = first_values(
        *memory, "memory", product({static_cast<std::uint64_t>(new_frames), config_.decoder_dim}));
    if (!added) {
        return std::unexpected(added.error());
    }
    // The state is changed only from here on, after both runs and all checks have passed, so a
    // failure above leaves buffers and counters in step.
    state.memory.insert(state.memory.end(), added->begin(), added->end());
    state.memory_frames += new_frames;
    state.pos_offset += new_frames;
    state.encoded_frames = state.feature_frames;
    // The cross-attention cache was made from the shorter memory and must be rebuilt before the
    // next decoder step.
    state.cross_valid = false;
    return {};
}

std::expected<void, EngineError> StreamingMoonshineEngine::compute_cross_kv(StreamingState& state) {
    // Also guards decode_step, which may call this before any audio has been encoded.
    if (state.memory_frames == 0) {
        return std::unexpected(EngineError::inference("Memory is empty, cannot compute cross K/V"));
    }
    SessionInputs inputs;
    // Sends the whole memory, not just the newest rows, so the result replaces the old cache
    // instead of extending it.
    inputs.add("memory",
               dims({1, static_cast<std::uint64_t>(state.memory_frames), config_.decoder_dim}),
               std::span<const float>(state.memory));
    const auto outputs = cross_kv_.run(inputs);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    auto cross = read_attention(*outputs, "k_cross", "v_cross", config_);
    if (!cross) {
        return std::unexpected(cross.error());
    }
    state.k_cross = std::move(cross->keys);
    state.v_cross = std::move(cross->values);
    state.cross_len = cross->length;
    // Set last, once keys, values and length all belong to the current memory.
    state.cross_valid = true;
    return {};
}

// Feeds one token and returns the id of the best-scoring next one. The caller must pass the
// returned token to the next call, because the self-attention cache in the state has already moved
// on by one run.
std::expected<std::int64_t, EngineError> StreamingMoonshineEngine::decode_step(
    StreamingState& state, std::int64_t token) {
    // generate_tokens has already built the cache, so this runs only if the memory has grown
    // since.
    if (!state.cross_valid) {
        if (auto cross = compute_cross_kv(state); !cross) {
            return std::unexpected(cross.error());
        }
    }
    const auto self_length = static_cast<std::uint64_t>(state.self_len);
    const auto cross_length = static_cast<std::uint64_t>(state.cross_len);
    // On the first step the length is 0, so both buffers are empty and the shape has a 0 in its
    // fourth place. Later the size already fits, because read_attention returned exactly this many
    // values, and the resize changes nothing.
    const std::size_t self_values = config_.depth * config_.nheads * self_length * config_.head_dim;
    state.k_self.resize(self_values, 0.0f);
    state.v_self.resize(self_values, 0.0f);
    const auto self_shape = dims({config_.depth, 1, config_.nheads, self_length, config_.head_dim});
    const auto cross_shape =
        dims({config_.depth, 1, config_.nheads, cross_length, config_.head_dim});
    SessionInputs inputs;
    // The cross-attention tensors are inputs here although their names begin with "out"; the names
    // have to match those of the model.
    inputs.add("token", {1, 1}, std::span(&token, 1))
        .add("k_self", self_shape, std::span<const float>(state.k_self))
        .add("v_self", self_shape, std::span<const float>(state.v_self))
        .add("out_k_cross", cross_shape, std::span<const float>(state.k_cross))
        .add("out_v_cross", cross_shape, std::span<const float>(state.v_cross));
    const auto outputs = decoder_kv_.run(inputs);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    auto self_cache = read_attention(*outputs, "out_k_self", "out_v_self", config_);
    if (!self_cache) {
        return std::unexpected(self_cache.error());
    }
    // The returned cache takes the place of the one sent in, and its length is read from the
    // output's shape instead of being counted here.
    state.k_self = std::move(self_cache->keys);
    state.v_self = std::move(self_cache->values);
    state.self_len = self_cache->length;

    const auto logits = outputs->tensor<float>("logits");
    if (!logits) {
        return std::unexpected(logits.error());
    }
    // Exactly vocab_size scores are looked at, so the chosen index is always below vocab_size.
    auto scores = first_values(*logits, "logits", config_.vocab_size);
    if (!scores) {
        return std::unexpected(scores.error());
    }
    // The index of the best score is itself the token id.
    return static_cast<std::int64_t>(first_best_index(*scores));
}

}  // namespace wim_dax::stt::engines::moonshine_streaming
