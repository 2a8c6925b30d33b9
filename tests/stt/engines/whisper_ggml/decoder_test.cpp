// The decoder's key/value cache: one token at a time gives the prompt's logits, and reordered
// slots continue from the tokens of their sources. Also the thread pool it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/kernels.h"
#include "stt/engines/whisper_ggml/linear.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

struct Fixture {
    std::shared_ptr<const Model> model =
        *Model::load(test::cached_model({}, {.weight_type = TensorType::Q8_0, .seed = 3}));
    ThreadPool pool{2};
    Encoder encoder{*model, pool};
    Decoder decoder{*model, pool};

    Fixture() {
        const auto mel =
            log_mel_spectrogram(test::test_audio(16000), model->mel_filters(), 80, pool);
        encoder.run(*mel, 0);
        decoder.set_slots(3);
        decoder.set_audio(encoder.output());
    }

    std::vector<float> run(std::vector<DecoderInput> batch) {
        std::vector<float> logits;
        decoder.run(batch, logits);
        return logits;
    }
};

float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

TEST(WhisperDecoder, OneTokenAtATimeMatchesTheWholePrompt) {
    Fixture f;
    const std::vector<Token> tokens{50258, 50259, 50359, 50364, 300, 301, 302};
    std::vector<DecoderInput> whole;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        whole.push_back({tokens[i], static_cast<int>(i), 0, i + 1 == tokens.size()});
    }
    const auto expected = f.run(whole);
    std::vector<float> last;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        last = f.run({{tokens[i], static_cast<int>(i), 1, true}});
    }
    ASSERT_EQ(last.size(), expected.size());
    EXPECT_LT(largest_difference(last, expected), 1e-3f);
}

TEST(WhisperDecoder, ReorderedSlotsContinueFromTheirSources) {
    Fixture f;
    // Slot 0 reads "a b", slot 1 reads "c d"; then slot 2 takes slot 1 and slot 1 takes slot 0.
    f.run({{300, 0, 0, false}, {301, 1, 0, false}});
    f.run({{302, 0, 1, false}, {303, 1, 1, false}});
    const std::vector<int> sources{-1, 0, 1};
    f.decoder.reorder(sources, 2);
    const auto after = f.run({{304, 2, 0, true}, {304, 2, 1, true}, {304, 2, 2, true}});
    const auto n = static_cast<std::size_t>(f.model->hparams().n_vocab);
    const std::vector<float> slot0(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<float> slot1(after.begin() + static_cast<std::ptrdiff_t>(n),
                                   after.begin() + static_cast<std::ptrdiff_t>(2 * n));
    const std::vector<float> slot2(after.begin() + static_cast<std::ptrdiff_t>(2 * n), after.end());
    EXPECT_EQ(largest_difference(slot0, slot1), 0.0f) << "slot 1 now holds slot 0's tokens";

    Fixture fresh;
    const auto expected = fresh.run({{302, 0, 0, false}, {303, 1, 0, false}, {304, 2, 0, true}});
    EXPECT_LT(largest_difference(slot2, expected), 1e-3f) << "slot 2 holds slot 1's old tokens";
    EXPECT_GT(largest_difference(slot0, slot2), 1e-2f);
}

// Yields until done() holds; false if it still does not after ten seconds.
bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(WhisperThreadPool, RunsEveryTaskOnceAndPassesOnTheFirstFailure) {
    ThreadPool pool(4);
    // Fewer tasks than threads, as many (each thread's own), and more.
    for (const int tasks : {2, 3, 4, 5, 37}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::atomic<int>> counts(static_cast<std::size_t>(tasks));
            pool.run(tasks, [&](int i) { counts[static_cast<std::size_t>(i)].fetch_add(1); });
            for (const auto& count : counts) {
                ASSERT_EQ(count.load(), 1) << tasks << " tasks";
            }
        }
    }
    // Workers started anew see the last job as posted, and must not run it again.
    std::atomic<int> calls{0};
    const std::function<void(int)> counted = [&](int) { calls.fetch_add(1); };
    pool.run(4, counted);
    pool.resize(2);
    pool.resize(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), 4);
    EXPECT_THROW(pool.run(8,
                          [](int i) {
                              if (i == 5) {
                                  throw std::runtime_error("task 5");
                              }
                          }),
                 std::runtime_error);
    std::atomic<int64_t> covered{0};
    pool.for_range(1000, 10, [&](int64_t begin, int64_t end) { covered.fetch_add(end - begin); });
    EXPECT_EQ(covered.load(), 1000);
    pool.resize(1);
    EXPECT_EQ(pool.size(), 1);
    int sum = 0;
    pool.run(5, [&](int i) { sum += i; });
    EXPECT_EQ(sum, 10);
}

// After a pause long enough for the workers to sleep: tasks that each wait for all the others
// finish only if every worker takes part, and run returns only once the slowest task is done
// and its failure can be passed on.
TEST(WhisperThreadPool, WorkersWakeForAJobAndRunReturnsWhenItsLastTaskEnds) {
    constexpr int kThreads = 4;
    ThreadPool pool(kThreads);
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic<int> arrived{0};
        std::atomic<bool> waited_out{false};
        pool.run(kThreads, [&](int) {
            arrived.fetch_add(1);
            if (!spin_until([&] { return arrived.load() == kThreads; })) {
                waited_out = true;
            }
        });
        EXPECT_FALSE(waited_out.load()) << "round " << round << ": a worker never came";

        // Task 0, the caller's, waits until the workers have begun theirs, which take longer.
        std::atomic<int> begun{0};
        std::vector<int> finished(kThreads, 0);
        const auto job = [&](int i) {
            if (i == 0) {
                spin_until([&] { return begun.load() == kThreads - 1; });
            } else {
                begun.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            finished[static_cast<std::size_t>(i)] = 1;
            if (i == 2) {
                throw std::runtime_error("task 2");
            }
        };
        EXPECT_THROW(pool.run(kThreads, job), std::runtime_error) << "round " << round;
        EXPECT_EQ(finished, std::vector<int>(kThreads, 1)) << "round " << round;
    }
}

TEST(WhisperThreadPool, OthersTakeTheTasksOfAThreadThatIsHeldUp) {
    ThreadPool pool(4);
    // Task 0 heads the caller's block of 0-3 and waits until 1-3 are done: only the other
    // threads can do them.
    std::atomic<int> rest_of_block{0};
    std::atomic<bool> waited_out{false};
    pool.for_range(16, 1, 4, [&](int64_t begin, int64_t) {
        if (begin == 0) {
            waited_out = !spin_until([&] { return rest_of_block.load() == 3; });
        } else if (begin < 4) {
            rest_of_block.fetch_add(1);
        }
    });
    EXPECT_FALSE(waited_out.load()) << "the held-up thread's block waited for it";
    EXPECT_EQ(rest_of_block.load(), 3);
}

TEST(WhisperLinearInput, EachThreadNormsTheRowsOfTheInputItAsksFor) {
    constexpr int64_t kRows = 3;
    constexpr int64_t kWidth = 40;
    std::vector<float> first(kRows * kWidth);
    std::vector<float> second(kRows * kWidth);
    std::vector<float> gain(kWidth);
    std::vector<float> bias(kWidth);
    for (int64_t i = 0; i < kRows * kWidth; ++i) {
        first[i] = std::sin(0.37f * i) * 3.0f;
        second[i] = std::cos(0.11f * i) + 0.5f;
    }
    for (int64_t i = 0; i < kWidth; ++i) {
        gain[i] = 1.0f + 0.01f * i;
        bias[i] = -0.2f * i;
    }
    const auto normed = [&](const std::vector<float>& rows) {
        return LinearInput::normed(rows.data(), kRows, kWidth, gain.data(), bias.data(),
                                   kLayerNormEps);
    };
    const auto expected = [&](const std::vector<float>& rows) {
        std::vector<float> out(rows.size());
        for (int64_t r = 0; r < kRows; ++r) {
            kernels::layer_norm(rows.data() + r * kWidth, out.data() + r * kWidth, kWidth,
                                gain.data(), bias.data(), kLayerNormEps);
        }
        return out;
    };
    const auto matches = [&](const LinearInput& input, const std::vector<float>& want) {
        const float* rows = input.rows();
        return std::equal(rows, rows + kRows * kWidth, want.begin());
    };
    ThreadPool pool(4);
    const LinearInput a = normed(first);
    const LinearInput b = normed(second);
    const std::vector<float> want_a = expected(first);
    const std::vector<float> want_b = expected(second);
    std::atomic<int> wrong{0};
    // Each thread asks for the two inputs in turn, so that each takes the other's place.
    pool.run(64, [&](int i) {
        if (!matches(i % 2 == 0 ? a : b, i % 2 == 0 ? want_a : want_b)) {
            wrong.fetch_add(1);
        }
    });
    EXPECT_EQ(wrong.load(), 0);

    // Rows changed in place after a thread normed them are normed anew for a new input.
    first[5] += 10.0f;
    const LinearInput changed = normed(first);
    const std::vector<float> want_changed = expected(first);
    pool.run(8, [&](int) {
        if (!matches(changed, want_changed)) {
            wrong.fetch_add(1);
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(LinearInput(first.data()).rows(), first.data()) << "plain rows are read in place";
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
