#include "stt/engines/parakeet_tdt/encoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stt/engines/cpu_math/blas.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/linear.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

using cpu_math::LinearInput;
using cpu_math::LinearRunner;
namespace blas = cpu_math::blas;
namespace kernels = cpu_math::kernels;

constexpr float kLayerNormEps = 1e-5f;

// Filters of `taps` values a channel rearranged tap by tap, so that a tap's values for all the
// channels lie together, as the loops over channels read them.
std::vector<float> tap_major(const float* filters, int channels, int taps) {
    std::vector<float> out(static_cast<std::size_t>(channels * taps));
    for (int ch = 0; ch < channels; ++ch) {
        for (int k = 0; k < taps; ++k) {
            out[k * channels + ch] = filters[ch * taps + k];
        }
    }
    return out;
}

// out[i] += w[i] x[i]
void multiply_add(const float* w, const float* x, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] += w[i] * x[i];
    }
}

void relu(std::vector<float>& x) {
    for (float& v : x) {
        v = std::max(v, 0.0f);
    }
}

// Rows [first, first + rows) of a plane of `total` rows x cols positions, kSubChannels values
// each (channels innermost); rows outside [0, total) are the convolutions' zero padding.
struct Plane {
    int64_t first = 0;
    int64_t rows = 0;
    int64_t total = 0;
    int64_t cols = 0;
    std::vector<float> values;

    const float* at(int64_t row, int64_t col) const {
        return &values[static_cast<std::size_t>(((row - first) * cols + col) * kSubChannels)];
    }
};

int64_t halved(int64_t n) {
    return (n - 1) / 2 + 1;
}

// Frames the subsampling makes at a time: its first plane for a whole window of 40 s took
// 200 MB.
constexpr int64_t kSubsampledChunk = 64;

// The rows of a plane of `total` rows that rows [r0, r1) of a 3-tap stride-2 convolution of it
// read.
std::pair<int64_t, int64_t> read_rows(int64_t r0, int64_t r1, int64_t total) {
    return {std::max(2 * r0 - 1, int64_t{0}), std::min(2 * r1, total)};
}

// Feature rows [first, last), the part of a recording one encoding hears.
struct Rows {
    const FeatureMatrix& features;
    int64_t first = 0;
    int64_t last = 0;

    int64_t count() const { return last - first; }
};

// Rows [r0, r1) of the first convolution, from the one feature channel: 3 x 3, stride 2,
// padding 1, then ReLU.
Plane first_convolution(const Subsampling& s, const Rows& rows, int64_t r0, int64_t r1,
                        cpu_math::ThreadPool& pool) {
    const FeatureMatrix& features = rows.features;
    Plane out{r0, r1 - r0, halved(rows.count()), halved(static_cast<int64_t>(features.cols)), {}};
    out.values.resize(static_cast<std::size_t>(out.rows * out.cols * kSubChannels));
    const auto feature = [&](int64_t t, int64_t f) {
        return t < 0 || t >= rows.count() || f < 0 || f >= static_cast<int64_t>(features.cols)
                   ? 0.0f
                   : features.at(static_cast<std::size_t>(rows.first + t),
                                 static_cast<std::size_t>(f));
    };
    const auto filter = tap_major(s.conv0, kSubChannels, 9);
    pool.for_range(out.rows, 1, [&](int64_t i0, int64_t i1) {
        for (int64_t i = i0; i < i1; ++i) {
            const int64_t t = r0 + i;
            for (int64_t f = 0; f < out.cols; ++f) {
                float* o = &out.values[(i * out.cols + f) * kSubChannels];
                std::copy_n(s.conv0_bias, kSubChannels, o);
                for (int tap = 0; tap < 9; ++tap) {
                    const float in = feature(2 * t + tap / 3 - 1, 2 * f + tap % 3 - 1);
                    const float* w = filter.data() + tap * kSubChannels;
                    for (int ch = 0; ch < kSubChannels; ++ch) {
                        o[ch] += w[ch] * in;
                    }
                }
                for (int ch = 0; ch < kSubChannels; ++ch) {
                    o[ch] = std::max(o[ch], 0.0f);
                }
            }
        }
    });
    return out;
}

// Rows [r0, r1) of a depthwise 3 x 3 stride-2 convolution of `in` (which holds the rows they
// read), the pointwise one after it, then ReLU.
Plane separable_convolution(const Subsampling& s, int i, const Plane& in, int64_t r0, int64_t r1,
                            LinearRunner& runner) {
    Plane mid{r0, r1 - r0, halved(in.total), halved(in.cols), {}};
    mid.values.resize(static_cast<std::size_t>(mid.rows * mid.cols * kSubChannels));
    const auto filter = tap_major(s.depthwise[i], kSubChannels, 9);
    runner.pool().for_range(mid.rows, 1, [&](int64_t j0, int64_t j1) {
        for (int64_t j = j0; j < j1; ++j) {
            const int64_t t = r0 + j;
            for (int64_t f = 0; f < mid.cols; ++f) {
                float* o = &mid.values[(j * mid.cols + f) * kSubChannels];
                std::copy_n(s.depthwise_bias[i], kSubChannels, o);
                for (int tap = 0; tap < 9; ++tap) {
                    const int64_t r = 2 * t + tap / 3 - 1;
                    const int64_t c = 2 * f + tap % 3 - 1;
                    if (r >= 0 && r < in.total && c >= 0 && c < in.cols) {
                        multiply_add(filter.data() + tap * kSubChannels, in.at(r, c), o,
                                     kSubChannels);
                    }
                }
            }
        }
    });
    Plane out{mid.first, mid.rows, mid.total, mid.cols, std::vector<float>(mid.values.size())};
    runner.run(s.pointwise[i], mid.values.data(), mid.rows * mid.cols, out.values.data());
    relu(out.values);
    return out;
}

// The subsampled frames of `rows`, kSubsampledChunk at a time, each chunk from the rows of the
// planes before it that it reads.
std::vector<float> subsample(const Subsampling& s, const Rows& rows, LinearRunner& runner) {
    const int64_t first_rows = halved(rows.count());
    const int64_t second_rows = halved(first_rows);
    const int64_t frames = halved(second_rows);
    std::vector<float> x(static_cast<std::size_t>(frames * kWidth));
    std::vector<float> flat;
    for (int64_t t0 = 0; t0 < frames; t0 += kSubsampledChunk) {
        const int64_t t1 = std::min(t0 + kSubsampledChunk, frames);
        const auto [u0, u1] = read_rows(t0, t1, second_rows);
        const auto [v0, v1] = read_rows(u0, u1, first_rows);
        const Plane first = first_convolution(s, rows, v0, v1, runner.pool());
        const Plane second = separable_convolution(s, 0, first, u0, u1, runner);
        const Plane plane = separable_convolution(s, 1, second, t0, t1, runner);
        // Each frame's values channel by channel, as the linear layer takes them.
        flat.resize(static_cast<std::size_t>(plane.rows * kSubChannels * plane.cols));
        for (int64_t t = 0; t < plane.rows; ++t) {
            for (int64_t f = 0; f < plane.cols; ++f) {
                for (int ch = 0; ch < kSubChannels; ++ch) {
                    flat[(t * kSubChannels + ch) * plane.cols + f] =
                        plane.values[(t * plane.cols + f) * kSubChannels + ch];
                }
            }
        }
        runner.run(s.out, flat.data(), plane.rows, x.data() + t0 * kWidth);
    }
    return x;
}

// Rows for the relative positions t - 1 down to 1 - t: sines and cosines interleaved.
std::vector<float> position_rows(int64_t t) {
    std::vector<float> inv_freq(kWidth / 2);
    for (int i = 0; i < kWidth / 2; ++i) {
        inv_freq[i] = static_cast<float>(1.0 / std::pow(10000.0, 2.0 * i / kWidth));
    }
    std::vector<float> rows(static_cast<std::size_t>((2 * t - 1) * kWidth));
    for (int64_t m = 0; m < 2 * t - 1; ++m) {
        const auto position = static_cast<float>(t - 1 - m);
        for (int i = 0; i < kWidth / 2; ++i) {
            const float angle = position * inv_freq[i];
            rows[m * kWidth + 2 * i] = std::sin(angle);
            rows[m * kWidth + 2 * i + 1] = std::cos(angle);
        }
    }
    return rows;
}

class Block {
public:
    Block(int64_t frames, LinearRunner& runner)
        : t_(frames),
          runner_(runner),
          norm_(frames * kWidth),
          q_(frames * kWidth),
          k_(frames * kWidth),
          v_(frames * kWidth),
          attended_(frames * kWidth),
          hidden_(frames * 4 * kWidth),
          relative_((2 * frames - 1) * kWidth),
          positions_(position_rows(frames)) {}

    void run(const ConformerLayer& layer, std::vector<float>& x) {
        feed_forward(layer.ff1_norm, layer.ff1_in, layer.ff1_out, x);
        attention(layer, x);
        convolution(layer, x);
        feed_forward(layer.ff2_norm, layer.ff2_in, layer.ff2_out, x);
        const auto normed = normed_input(layer.out_norm, x);
        for (int64_t r = 0; r < t_; ++r) {
            std::copy_n(normed.rows() + r * kWidth, kWidth, norm_.data() + r * kWidth);
        }
        x.swap(norm_);
    }

private:
    // f(r) for each frame r, the frames shared among the pool's threads.
    template <typename F>
    void each_row(const F& f) {
        runner_.pool().for_range(t_, 1, [&](int64_t r0, int64_t r1) {
            for (int64_t r = r0; r < r1; ++r) {
                f(r);
            }
        });
    }

    LinearInput normed_input(const Norm& norm, const std::vector<float>& x) const {
        return LinearInput::normed(x.data(), t_, kWidth, norm.gain, norm.bias, kLayerNormEps);
    }

    void feed_forward(const Norm& norm, const Linear& in, const Linear& out,
                      std::vector<float>& x) {
        runner_.run(in, normed_input(norm, x), t_, hidden_.data());
        each_row([&](int64_t r) {
            float* h = hidden_.data() + r * 4 * kWidth;
            kernels::gate(h, h, h, 4 * kWidth);
        });
        runner_.run(out, hidden_.data(), t_, attended_.data());
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] += 0.5f * attended_[i];
        }
    }

    void attention(const ConformerLayer& layer, std::vector<float>& x) {
        const auto normed = normed_input(layer.attention_norm, x);
        runner_.run(layer.query, normed, t_, q_.data());
        runner_.run(layer.key, normed, t_, k_.data());
        runner_.run(layer.value, normed, t_, v_.data());
        runner_.run(layer.relative, positions_.data(), 2 * t_ - 1, relative_.data());
        runner_.pool().run(kHeads, [&](int h) { attend_head(layer, h); });
        runner_.run(layer.out, attended_.data(), t_, x.data(), /*accumulate=*/true);
    }

    // Scores (q + u) k + (q + v) r over the keys, r the relative position's row for i - j.
    void attend_head(const ConformerLayer& layer, int h) {
        const int64_t t = t_;
        const float scale = 1.0f / std::sqrt(static_cast<float>(kHeadDim));
        std::vector<float> qu(t * kHeadDim);
        std::vector<float> qv(t * kHeadDim);
        for (int64_t i = 0; i < t; ++i) {
            for (int d = 0; d < kHeadDim; ++d) {
                const float q = q_[i * kWidth + h * kHeadDim + d];
                qu[i * kHeadDim + d] = q + layer.bias_u[h * kHeadDim + d];
                qv[i * kHeadDim + d] = q + layer.bias_v[h * kHeadDim + d];
            }
        }
        std::vector<float> content(t * t);
        std::vector<float> position(t * (2 * t - 1));
        blas::gemm_nt(t, t, kHeadDim, scale, qu.data(), kHeadDim, k_.data() + h * kHeadDim, kWidth,
                      0.0f, content.data(), t);
        blas::gemm_nt(t, 2 * t - 1, kHeadDim, scale, qv.data(), kHeadDim,
                      relative_.data() + h * kHeadDim, kWidth, 0.0f, position.data(), 2 * t - 1);
        for (int64_t i = 0; i < t; ++i) {
            float* row = content.data() + i * t;
            for (int64_t j = 0; j < t; ++j) {
                row[j] += position[i * (2 * t - 1) + (t - 1 - i + j)];
            }
            kernels::softmax(row, t);
        }
        blas::gemm_nn(t, kHeadDim, t, 1.0f, content.data(), t, v_.data() + h * kHeadDim, kWidth,
                      0.0f, attended_.data() + h * kHeadDim, kWidth);
    }

    // Pointwise to a gated linear unit, depthwise over time, SiLU, pointwise back.
    void convolution(const ConformerLayer& layer, std::vector<float>& x) {
        float* gated = hidden_.data();  // t rows of 2 kWidth
        runner_.run(layer.conv_in, normed_input(layer.conv_norm, x), t_, gated);
        each_row([&](int64_t r) {
            const float* row = gated + r * 2 * kWidth;
            kernels::gate(row, row + kWidth, q_.data() + r * kWidth, kWidth);
        });
        constexpr int kHalf = kConvKernel / 2;
        const auto filter = tap_major(layer.depthwise, kWidth, kConvKernel);
        each_row([&](int64_t r) {
            float* out = k_.data() + r * kWidth;
            std::copy_n(layer.depthwise_bias, kWidth, out);
            for (int k = 0; k < kConvKernel; ++k) {
                const int64_t s = r + k - kHalf;
                if (s >= 0 && s < t_) {
                    multiply_add(filter.data() + k * kWidth, q_.data() + s * kWidth, out, kWidth);
                }
            }
            kernels::gate(out, out, out, kWidth);
        });
        runner_.run(layer.conv_out, k_.data(), t_, x.data(), /*accumulate=*/true);
    }

    int64_t t_;
    LinearRunner& runner_;
    std::vector<float> norm_, q_, k_, v_, attended_, hidden_, relative_, positions_;
};

std::vector<float> encode_rows(const Weights& weights, const Rows& rows, LinearRunner& runner) {
    auto x = subsample(weights.subsampling, rows, runner);
    const auto frames = static_cast<int64_t>(x.size() / kWidth);
    Block block(frames, runner);
    for (const auto& layer : weights.layers) {
        block.run(layer, x);
    }
    return x;
}

}  // namespace

std::vector<float> encode(const Weights& weights, const FeatureMatrix& features, std::size_t valid,
                          cpu_math::ThreadPool& pool, const Windows& windows) {
    LinearRunner runner(pool);
    const auto rows = static_cast<int64_t>(valid);
    const int64_t frames = encoded_frames(rows);
    if (frames <= windows.longest()) {
        return encode_rows(weights, {features, 0, rows}, runner);
    }
    // A window starting on a multiple of kSubsampling rows gives the frames of the whole
    // recording's from its first on; its context on each side is heard, then dropped.
    std::vector<float> x(static_cast<std::size_t>(frames * kWidth));
    for (int64_t core = 0; core < frames; core += windows.core) {
        const int64_t begin = std::max(core - windows.context, int64_t{0});
        const int64_t end = std::min(core + windows.core + windows.context, frames);
        const auto window = encode_rows(
            weights, {features, begin * kSubsampling, std::min(end * kSubsampling, rows)}, runner);
        const int64_t kept = std::min(windows.core, frames - core);
        std::copy_n(window.begin() + (core - begin) * kWidth, kept * kWidth,
                    x.begin() + core * kWidth);
    }
    return x;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
