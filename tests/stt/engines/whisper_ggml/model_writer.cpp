/*
 * Builds ggml Whisper model files out of seeded random numbers. write_model puts down the header,
 * the mel filters, the vocabulary and then one record per tensor; for each tensor the name and
 * dimensions pick the spread of the values and the stored type, and quantize turns the floats into
 * that type's bytes. One random generator runs through all tensors, so their order and sizes
 * decide the values. cached_model wraps the writer with a key built from the shape and the
 * options, and write_reshaped_model uses it to store one tensor under other dimensions.
 */
#include "stt/engines/whisper_ggml/model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/fixture_cache.h"

namespace wim_dax::stt::engines::whisper_ggml::test {

using cpu_math::float_to_half;
using cpu_math::half_to_float;
using cpu_math::storage_bytes;
using cpu_math::TensorType;
using cpu_math::type_info;

namespace {

// The buffer must already reach two bytes past `at`: this overwrites and never grows it.
void put_half(std::vector<std::byte>& out, std::size_t at, float value) {
    const uint16_t h = float_to_half(value);
    std::memcpy(out.data() + at, &h, sizeof h);
}

// Gives the value a reader gets back from the stored half. Codes are worked out against this
// rounded scale, not the exact one, so the rounding of the scale doesn't add to their error.
float round_half(float value) {
    return half_to_float(float_to_half(value));
}

// Blocks of 32 values with one scale (and a minimum when `with_min`), `levels` steps each.
void quantize_small_blocks(TensorType type, const float* x, std::vector<std::byte>& out,
                           std::size_t at) {
    const bool with_min = type == TensorType::Q4_1 || type == TensorType::Q5_1;
    const bool five_bits = type == TensorType::Q5_0 || type == TensorType::Q5_1;
    const float lo = *std::min_element(x, x + 32);
    const float hi = *std::max_element(x, x + 32);
    // Two bytes of scale, then 32 signed codes. With a largest magnitude of 12.7, d is about 0.1
    // and 12.7 becomes 127. A block of zeros has d = 0 and takes code 0 without dividing.
    if (type == TensorType::Q8_0) {
        const float d = round_half(std::max(std::abs(lo), std::abs(hi)) / 127.0f);
        put_half(out, at, d);
        for (int j = 0; j < 32; ++j) {
            const float q = d == 0.0f ? 0.0f : std::round(x[j] / d);
            out[at + 2 + static_cast<std::size_t>(j)] =
                static_cast<std::byte>(static_cast<int8_t>(std::clamp(q, -127.0f, 127.0f)));
        }
        return;
    }
    const int levels = five_bits ? 31 : 15;
    const int zero = five_bits ? 16 : 8;
    float d;
    float m;
    if (with_min) {
        d = round_half((hi - lo) / static_cast<float>(levels));
        // A code q reads back as d * q + m. For values from -1 to 2 in four bits, d is about 0.2
        // and m is -1, so 1.0 is stored as (1 + 1) / 0.2 = 10.
        m = round_half(lo);
    } else {
        // Without a minimum, code `zero` stands for exactly 0. Dividing by zero - 1 lets both
        // peaks fit: in four bits they land on 8 + 7 = 15 and 8 - 7 = 1. The offset m follows from
        // d alone, so it isn't stored.
        d = round_half(std::max(std::abs(lo), std::abs(hi)) / static_cast<float>(zero - 1));
        m = -static_cast<float>(zero) * d;
    }
    put_half(out, at, d);
    std::size_t p = at + 2;
    if (with_min) {
        put_half(out, p, m);
        p += 2;
    }
    uint32_t qh = 0;
    // The fifth bits sit ahead of the low nibbles but are known only after the loop, so their four
    // bytes are skipped here and filled in at the end.
    const std::size_t qh_at = p;
    if (five_bits) {
        p += 4;
    }
    uint8_t q[32];
    for (int j = 0; j < 32; ++j) {
        // A zero step means code 0 throughout, which reads back as m: the shared value of a
        // constant block, or 0 for the types without a minimum.
        const float v = d == 0.0f ? 0.0f : std::round((x[j] - m) / d);
        q[j] = static_cast<uint8_t>(std::clamp(v, 0.0f, static_cast<float>(levels)));
        // Code 21 is binary 10101: bit j of qh takes the leading 1 and the nibble keeps 5.
        if (five_bits && (q[j] & 0x10)) {
            qh |= 1u << j;
        }
    }
    for (int j = 0; j < 16; ++j) {
        // Value j takes the low nibble and value j + 16 the high one, so neighbouring values lie
        // in different bytes.
        out[p + static_cast<std::size_t>(j)] =
            static_cast<std::byte>((q[j] & 0x0F) | ((q[j + 16] & 0x0F) << 4));
    }
    if (five_bits) {
        std::memcpy(out.data() + qh_at, &qh, sizeof qh);
    }
}

// Super-blocks of 256: eight sub-blocks of 32, each x = d * scale * q - dmin * min.
void quantize_q5_k(const float* x, std::vector<std::byte>& out, std::size_t at) {
    float scales[8];
    float mins[8];
    for (int s = 0; s < 8; ++s) {
        // The minimum is stored negated in unsigned bits, so it may not be above 0. A sub-block
        // from 2 to 5 is therefore coded over 0 to 5.
        const float lo = std::min(0.0f, *std::min_element(x + 32 * s, x + 32 * s + 32));
        const float hi = *std::max_element(x + 32 * s, x + 32 * s + 32);
        scales[s] = (hi - lo) / 31.0f;
        mins[s] = -lo;
    }
    // Scales and minimums are themselves six-bit codes, 0 to 63, against these two shared halves.
    // If the largest scale is 0.63, d is about 0.01 and a sub-block with scale 0.21 gets code 21.
    const float d = round_half(*std::max_element(scales, scales + 8) / 63.0f);
    const float dmin = round_half(*std::max_element(mins, mins + 8) / 63.0f);
    uint8_t sc[8];
    uint8_t mn[8];
    for (int s = 0; s < 8; ++s) {
        sc[s] = static_cast<uint8_t>(
            d == 0.0f ? 0 : std::clamp(std::round(scales[s] / d), 0.0f, 63.0f));
        mn[s] = static_cast<uint8_t>(
            dmin == 0.0f ? 0 : std::clamp(std::round(mins[s] / dmin), 0.0f, 63.0f));
    }
    put_half(out, at, d);
    put_half(out, at + 2, dmin);
    auto* packed = reinterpret_cast<uint8_t*>(out.data() + at + 4);
    for (int j = 0; j < 4; ++j) {
        // Sixteen six-bit codes go into twelve bytes. Sub-blocks 0 to 3 keep theirs whole in the
        // low six bits; those of 4 to 7 are split. A scale code of 45 (101101) puts 10 in the top
        // two bits here and 1101 in a nibble of the last four bytes.
        packed[j] = static_cast<uint8_t>((sc[j] & 63) | ((sc[j + 4] >> 4) << 6));
        packed[j + 4] = static_cast<uint8_t>((mn[j] & 63) | ((mn[j + 4] >> 4) << 6));
        packed[j + 8] = static_cast<uint8_t>((sc[j + 4] & 0x0F) | ((mn[j + 4] & 0x0F) << 4));
    }
    // After 4 bytes of halves and 12 of packed codes come 32 bytes of fifth bits, then 128 bytes
    // of low nibbles: 176 in all.
    auto* qh = reinterpret_cast<uint8_t*>(out.data() + at + 16);
    auto* ql = reinterpret_cast<uint8_t*>(out.data() + at + 48);
    for (int i = 0; i < 256; ++i) {
        const int s = i / 32;
        // Uses the six-bit scale as stored, so the codes make up for its rounding. A scale that
        // rounded to 0 gives code 0, and the whole sub-block reads back as its minimum.
        const float step = d * static_cast<float>(sc[s]);
        const float v =
            step == 0.0f ? 0.0f : std::round((x[i] + dmin * static_cast<float>(mn[s])) / step);
        const auto q = static_cast<uint8_t>(std::clamp(v, 0.0f, 31.0f));
        const int chunk = i / 64;
        const int l = i % 32;
        const bool high_half = (i % 64) >= 32;
        // For i = 100, chunk is 1, l is 4 and the value is in the high half: its nibble is the
        // upper one of ql[36], its fifth bit is bit 3 of qh[4].
        uint8_t& low = ql[32 * chunk + l];
        low = static_cast<uint8_t>(high_half ? (low & 0x0F) | ((q & 0x0F) << 4)
                                             : (low & 0xF0) | (q & 0x0F));
        if (q & 0x10) {
            // Bits are only ever set, so this relies on the zeroed buffer that quantize passes in.
            qh[l] = static_cast<uint8_t>(qh[l] | (1u << (2 * chunk + (high_half ? 1 : 0))));
        }
    }
}

// The two full names are needed because neither ends in "_ln.weight".
bool is_norm_gain(const std::string& name) {
    return name.ends_with("_ln.weight") || name == "encoder.ln_post.weight" ||
           name == "decoder.ln.weight";
}

std::vector<float> random_values(const std::string& name, const std::vector<int64_t>& ne,
                                 std::mt19937& rng) {
    int64_t count = 1;
    for (int64_t n : ne) {
        count *= n;
    }
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float mean = 0.0f;
    float scale;
    // The order of the tests matters: a convolution's bias must be caught by ".bias" before the
    // "conv" branch, which reads ne[1].
    if (is_norm_gain(name)) {
        mean = 1.0f;
        scale = 0.1f;
    } else if (name.ends_with(".bias")) {
        scale = 0.05f;
    } else if (name.find("positional_embedding") != std::string::npos) {
        scale = 0.3f;
    } else if (name == "decoder.token_embedding.weight") {
        scale = 0.5f;
    } else if (name.find("conv") != std::string::npos) {
        scale = 1.0f / std::sqrt(static_cast<float>(ne[0] * ne[1]));
    } else {
        // Dividing by the root of the row length keeps the size of a row's product with its input
        // about the same at any width: 64 gives 0.125.
        scale = 1.0f / std::sqrt(static_cast<float>(ne[0]));
    }
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& v : values) {
        v = mean + scale * normal(rng);
    }
    return values;
}

TensorType stored_type(const std::string& name, const std::vector<int64_t>& ne, TensorType wanted) {
    // Goes by the number of dimensions, so a bias given two of them counts as a matrix. Positional
    // embeddings stay f32 whatever type is wanted.
    const bool matrix = ne.size() >= 2 && name.find("positional_embedding") == std::string::npos;
    if (!matrix) {
        return TensorType::F32;
    }
    if (wanted == TensorType::F32) {
        return TensorType::F32;
    }
    const bool conv = ne.size() == 3;
    // Blocks may not straddle rows. A width of 64 can't hold a 256-value Q5_K block, so such a
    // matrix is stored as f16.
    if (conv || ne[0] % type_info(wanted).block_size != 0) {
        return TensorType::F16;
    }
    return wanted;
}

// Triangular filters spread evenly over the bins.
std::vector<float> mel_filters(int n_mels) {
    std::vector<float> filters(static_cast<std::size_t>(n_mels) * kFftBins, 0.0f);
    // Splitting the range into n_mels + 1 gaps makes the first and last triangle fall to 0 at the
    // outermost bins.
    const double spacing = static_cast<double>(kFftBins - 1) / (n_mels + 1);
    for (int m = 0; m < n_mels; ++m) {
        const double center = spacing * (m + 1);
        for (int k = 0; k < kFftBins; ++k) {
            // Falls from 1 at the centre to 0 one spacing away. Dividing by the spacing afterwards
            // gives each triangle an area of about 1.
            const double w = 1.0 - std::abs(k - center) / spacing;
            filters[static_cast<std::size_t>(m) * kFftBins + static_cast<std::size_t>(k)] =
                static_cast<float>(std::max(0.0, w) / spacing);
        }
    }
    return filters;
}

void put_i32(std::ofstream& out, int32_t v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

ModelShape tiny_shape() {
    // Filled by position in the order of ModelShape's fields, so a field added in the middle there
    // shifts these numbers.
    return {51865, 1500, 384, 6, 4, 448, 4, 80};
}
ModelShape base_shape() {
    return {51865, 1500, 512, 8, 6, 448, 6, 80};
}

Hparams hparams_of(const ModelShape& s, TensorType weight_type) {
    return {s.n_vocab,
            s.n_audio_ctx,
            s.n_state,
            s.n_head,
            s.n_audio_layer,
            s.n_text_ctx,
            s.n_state,
            s.n_head,
            s.n_text_layer,
            s.n_mels,
            static_cast<int32_t>(weight_type)};
}

std::vector<std::string> default_words() {
    std::vector<std::string> words;
    for (int b = 0; b < 256; ++b) {
        // Makes a string of one char, also for byte 0, so that each byte's token id is its own
        // value.
        words.emplace_back(1, static_cast<char>(b));
    }
    for (const char* w :
         {" hello", " world", " the", " a",  " of",  " and",    " to",  " in",  " is",   " that",
          " it",    " was",   " for", " on", " are", " with",   " as",  " I",   " -",    " '",
          " (",     " ♪",     "ing",  "ed",  "er",   " speech", " Wim", " Dax", " test", " model",
          "'s",     " don",   "'t",   ".",   ",",    "?",       "!"}) {
        words.emplace_back(w);
    }
    return words;
}

std::vector<std::byte> quantize(TensorType type, const std::vector<float>& values) {
    const auto& info = type_info(type);
    const auto n = static_cast<int64_t>(values.size());
    // Starts out zeroed, which the Q5_K packing needs.
    std::vector<std::byte> out(storage_bytes(type, n));
    if (type == TensorType::F32) {
        std::memcpy(out.data(), values.data(), out.size());
        return out;
    }
    if (type == TensorType::F16) {
        for (int64_t i = 0; i < n; ++i) {
            put_half(out, static_cast<std::size_t>(2 * i), values[static_cast<std::size_t>(i)]);
        }
        return out;
    }
    // Only whole blocks are written, so block types need a multiple of block_size values.
    // stored_type sees to that by checking the row length.
    for (int64_t b = 0; b < n / info.block_size; ++b) {
        const float* x = values.data() + b * info.block_size;
        const auto at = static_cast<std::size_t>(b * info.block_bytes);
        if (type == TensorType::Q5_K) {
            quantize_q5_k(x, out, at);
        } else {
            quantize_small_blocks(type, x, out, at);
        }
    }
    return out;
}

void write_model(const std::filesystem::path& path, const ModelShape& shape,
                 const WriterOptions& options) {
    const Hparams h = hparams_of(shape, options.weight_type);
    std::ofstream out(path, std::ios::binary);
    put_i32(out, static_cast<int32_t>(kGgmlMagic));
    for (int32_t v :
         {h.n_vocab, h.n_audio_ctx, h.n_audio_state, h.n_audio_head, h.n_audio_layer, h.n_text_ctx,
          h.n_text_state, h.n_text_head, h.n_text_layer, h.n_mels, h.ftype}) {
        put_i32(out, v);
    }
    const auto filters = mel_filters(h.n_mels);
    put_i32(out, h.n_mels);
    put_i32(out, kFftBins);
    out.write(reinterpret_cast<const char*>(filters.data()),
              static_cast<std::streamsize>(filters.size() * sizeof(float)));
    const auto words = options.words.empty() ? default_words() : options.words;
    // The count is that of the words given, which may be far below n_vocab.
    put_i32(out, static_cast<int32_t>(words.size()));
    for (const auto& word : words) {
        put_i32(out, static_cast<int32_t>(word.size()));
        out.write(word.data(), static_cast<std::streamsize>(word.size()));
    }
    std::mt19937 rng(options.seed);
    for (const auto& spec : whisper_tensor_specs(h)) {
        const auto damaged = options.dims.find(spec.name);
        // Values, type and byte count all follow from the replaced dimensions, so the record
        // agrees with itself and the records after it can still be found.
        const auto ne = damaged == options.dims.end() ? stored_dims(spec) : damaged->second;
        const auto values = random_values(spec.name, ne, rng);
        const TensorType type = stored_type(spec.name, ne, options.weight_type);
        const auto data = quantize(type, values);
        put_i32(out, static_cast<int32_t>(ne.size()));
        put_i32(out, static_cast<int32_t>(spec.name.size()));
        put_i32(out, static_cast<int32_t>(type));
        for (int64_t n : ne) {
            put_i32(out, static_cast<int32_t>(n));
        }
        out.write(spec.name.data(), static_cast<std::streamsize>(spec.name.size()));
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    // Stream errors stick, so a failed open or an earlier failed write shows up here.
    if (!out) {
        throw std::runtime_error("The model fixture could not be written to " + path.string());
    }
}

std::string ReshapedTensor::refusal() const {
    return fmt::format("its tensor '{}' has the shape [{}]; Whisper needs [{}]", tensor,
                       fmt::join(dims, ", "), needed);
}

// Each entry puts a 1 in front, which keeps the number of values but makes the rows one value
// long. The sizes belong to the default n_state of 64 and must change with it.
std::vector<ReshapedTensor> writing_past_the_end() {
    return {
        {"encoder_mlp_weight", "encoder.blocks.0.mlp.0.weight", {1, 64, 256}, "64, 256"},
        {"encoder_query", "encoder.blocks.0.attn.query.weight", {1, 64, 64}, "64, 64"},
        {"decoder_query", "decoder.blocks.0.attn.query.weight", {1, 64, 64}, "64, 64"},
        {"bias", "encoder.blocks.0.mlp.0.bias", {1, 256}, "256"},
    };
}

void write_reshaped_model(const std::filesystem::path& path, const ReshapedTensor& reshaped) {
    write_model(path, {},
                {.weight_type = TensorType::F16, .dims = {{reshaped.tensor, reshaped.dims}}});
}

std::filesystem::path cached_model(const ModelShape& shape, const WriterOptions& options) {
    // The key holds the options, not the writer's behaviour: when the bytes written for the same
    // options change, including the default words, "v1" has to change too.
    std::string key = fmt::format(
        "v1 vocab={} actx={} state={} head={} alayers={} tctx={} tlayers={} mels={} type={} "
        "seed={} words={}",
        shape.n_vocab, shape.n_audio_ctx, shape.n_state, shape.n_head, shape.n_audio_layer,
        shape.n_text_ctx, shape.n_text_layer, shape.n_mels, static_cast<int>(options.weight_type),
        options.seed, fmt::join(options.words, "|"));
    for (const auto& [name, dims] : options.dims) {
        key += fmt::format(" {}=[{}]", name, fmt::join(dims, ","));
    }
    return wim_dax::test::cached_fixture(
        "whisper-ggml", key, ".bin",
        [&](const std::filesystem::path& out) { write_model(out, shape, options); });
}

}  // namespace wim_dax::stt::engines::whisper_ggml::test
