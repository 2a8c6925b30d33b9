// The decoder's key/value cache: one token at a time gives the prompt's logits, reordered slots
// continue from the tokens of their sources, and a decoder whose tokens were released goes on as
// a fresh one. Also the thread pool it runs on.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/threads/cpu_affinity.h"
#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "support/eventually.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
namespace gemm = cpu_math::gemm;
using cpu_math::kBalancingShares;
using cpu_math::LinearInput;
using cpu_math::TensorType;
using cpu_math::ThreadPool;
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

TEST(WhisperDecoder, AfterItsTokensAreReleasedTheDecoderGoesOnAsAFreshOne) {
    Fixture f;
    f.run({{300, 0, 0, false}, {301, 1, 0, false}, {302, 2, 0, false}});
    f.run({{303, 0, 1, false}, {304, 1, 1, false}});
    const std::vector<int> sources{-1, 0, 0};
    f.decoder.reorder(sources, 3);
    f.decoder.release_tokens();
    const std::vector<DecoderInput> prompt{{50258, 0, 1, false}, {305, 1, 1, true}};
    const auto after = f.run(prompt);
    Fixture fresh;
    EXPECT_EQ(largest_difference(after, fresh.run(prompt)), 0.0f)
        << "the audio's keys stay, and the tokens' caches are written again before they are read";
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

TEST(WhisperThreadPool, RangesAreWholeGrainsAndManyPerThread) {
    struct Case {
        int threads;
        int64_t n;
        int64_t grain;
        int64_t ranges;
    };
    const Case cases[] = {
        {4, 1500, gemm::kRowGrain, 4 * kBalancingShares},  // the encoder's rows
        {4, 30, gemm::kRowGrain, 3},                       // a few rows: the last range short
        {4, 7, gemm::kRowGrain, 1},
        {3, 1000, 1, 3 * kBalancingShares},
        {1, 1500, gemm::kRowGrain, 1},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.threads);
        std::mutex mutex;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        pool.for_range(c.n, c.grain, [&](int64_t begin, int64_t end) {
            const std::lock_guard lock(mutex);
            ranges.emplace_back(begin, end);
        });
        std::sort(ranges.begin(), ranges.end());
        const std::string name = std::to_string(c.n) + " on " + std::to_string(c.threads);
        EXPECT_EQ(static_cast<int64_t>(ranges.size()), c.ranges) << name;
        int64_t next = 0;
        for (const auto& [begin, end] : ranges) {
            EXPECT_EQ(begin, next) << name;
            EXPECT_LT(begin, end) << name;
            EXPECT_TRUE((end - begin) % c.grain == 0 || end == c.n) << name << ": " << begin;
            next = end;
        }
        EXPECT_EQ(next, c.n) << name;
    }
}

// A job of many rows in the default split: while the thread with the first range is held up,
// as by another program on its core, the others do every other range.
TEST(WhisperThreadPool, AJobWaitsForAHeldUpThreadOnlyForASmallPart) {
    constexpr int kThreads = 4;
    constexpr int64_t kRows = 1500;
    ThreadPool pool(kThreads);
    std::atomic<int64_t> done{0};
    int64_t held = 0;
    std::atomic<bool> waited_out{false};
    pool.for_range(kRows, gemm::kRowGrain, [&](int64_t begin, int64_t end) {
        if (begin == 0) {
            held = end;
            waited_out = !spin_until([&] { return done.load() == kRows - held; });
        } else {
            done.fetch_add(end - begin);
        }
    });
    EXPECT_FALSE(waited_out.load());
    EXPECT_LE(held, kRows / (kThreads * kBalancingShares) + gemm::kRowGrain);
}

// The scheduler state of one of this process's threads ('R' running, 'S' asleep, ...).
char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

std::vector<pid_t> worker_tids() {
    std::vector<pid_t> tids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("whisper-worker")) {
            tids.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
        }
    }
    return tids;
}

// The processors a thread of this process may run on, as the kernel lists them ("3", "0-10").
std::string allowed_list(const std::string& task) {
    std::ifstream status("/proc/" + task + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Cpus_allowed_list:")) {
            return line.substr(line.find_first_not_of(" \t", 18));
        }
    }
    return "";
}

// A pool with a thread for every processor spreads its workers over all but the first, which
// the caller keeps; a smaller pool leaves them free.
TEST(WhisperThreadPool, AThreadForEveryProcessorKeepsEachWorkerToOneOfItsOwn) {
    const std::vector<int> cpus = threads::allowed_cpus();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "this process may run on one processor only";
    }
    const auto all_take_part = [](ThreadPool& pool) {
        // A worker keeps to its processor before it takes part in any job.
        std::atomic<int> arrived{0};
        pool.run(pool.size(), [&](int) {
            arrived.fetch_add(1);
            spin_until([&] { return arrived.load() == pool.size(); });
        });
    };
    {
        ThreadPool pool(static_cast<int>(cpus.size()));
        all_take_part(pool);
        std::vector<std::string> kept;
        for (const pid_t tid : worker_tids()) {
            kept.push_back(allowed_list("self/task/" + std::to_string(tid)));
        }
        std::vector<std::string> expected;
        for (std::size_t i = 1; i < cpus.size(); ++i) {
            expected.push_back(std::to_string(cpus[i]));
        }
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
    ThreadPool smaller(static_cast<int>(cpus.size()) - 1);
    all_take_part(smaller);
    for (const pid_t tid : worker_tids()) {
        EXPECT_EQ(allowed_list("self/task/" + std::to_string(tid)), allowed_list("thread-self"));
    }
}

// While one task of a job is held up, the caller waiting for it and the workers without a task
// sleep instead of spinning on cores that other programs could use; the job's end wakes the
// caller.
TEST(WhisperThreadPool, ThreadsWaitingForAHeldUpTaskSleep) {
    constexpr int kThreads = 4;
    ThreadPool pool(kThreads);
    std::atomic<pid_t> caller{0};
    std::atomic<pid_t> holder{0};
    std::atomic<uint32_t> release{0};
    std::atomic<bool> returned{false};
    std::thread calling([&] {
        caller = gettid();
        // The caller's tasks wait for a worker to hold one, so that the caller cannot do them
        // all before the workers come.
        pool.run(kThreads, [&](int) {
            pid_t none = 0;
            if (gettid() == caller.load()) {
                spin_until([&] { return holder.load() != 0; });
            } else if (holder.compare_exchange_strong(none, gettid())) {
                release.wait(0);
            }
        });
        returned = true;
    });
    // Expectations only from here on: the held task is let go whatever they find.
    EXPECT_TRUE(wim_dax::test::eventually([&] { return holder.load() != 0; }));
    // A worker names itself once it runs, which may come after its first task.
    std::vector<pid_t> waiting;
    EXPECT_TRUE(wim_dax::test::eventually([&] {
        waiting = worker_tids();
        return waiting.size() == static_cast<std::size_t>(kThreads - 1);
    })) << waiting.size()
        << " workers";
    waiting.push_back(caller.load());
    std::erase(waiting, holder.load());
    for (const pid_t tid : waiting) {
        EXPECT_TRUE(wim_dax::test::eventually([&] { return thread_state(tid) == 'S'; }))
            << "thread " << tid << (tid == caller.load() ? " (the caller)" : "") << " is "
            << thread_state(tid);
    }
    EXPECT_FALSE(returned.load());
    release = 1;
    release.notify_all();
    EXPECT_TRUE(wim_dax::test::eventually([&] { return returned.load(); }))
        << "the job's end went unseen";
    calling.join();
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
