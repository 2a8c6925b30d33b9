// Peak resident memory of base-shaped models of every stored type of the catalogue, against the
// file's size: after loading, after one encode of a 30 s window (with the decoder's
// cross-attention keys and values), and after a five-beam decoder step. Each type is measured
// in a process of its own, so that no other model's pages or freed heap count.
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
using cpu_math::ThreadPool;
using cpu_math::type_info;
namespace {

constexpr TensorType kTypes[] = {TensorType::F16,  TensorType::Q4_1, TensorType::Q5_0,
                                 TensorType::Q5_1, TensorType::Q8_0, TensorType::Q5_K};
constexpr int kThreads = 4;
constexpr int kBeams = 5;

double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
        }
    }
    return 0.0;
}

void measure(TensorType type) {
    const auto path = test::cached_model(test::base_shape(), {.weight_type = type});
    const double file_mib = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
    const auto samples = test::test_audio(30 * kSampleRate);
    const double before = status_mib("VmRSS:");
    auto model = Model::load(path);
    if (!model) {
        fmt::print("{}: {}\n", type_info(type).name, model.error());
        return;
    }
    const double loaded = status_mib("VmHWM:") - before;
    const double weights_mib = static_cast<double>((*model)->weight_bytes()) / 1048576.0;
    ThreadPool pool(kThreads);
    const auto& h = (*model)->hparams();
    double encoded = 0.0;
    double stepped = 0.0;
    {
        const auto mel = log_mel_spectrogram(samples, (*model)->mel_filters(), h.n_mels, pool);
        Encoder encoder(**model, pool);
        encoder.run(*mel, 0);
        Decoder decoder(**model, pool);
        decoder.set_audio(encoder.output(), encoder.scratch());
        encoded = status_mib("VmHWM:") - before;
        decoder.set_slots(kBeams);
        std::vector<DecoderInput> batch;
        for (int i = 0; i < 4; ++i) {
            batch.push_back({300 + i, i, 0, i == 3});
        }
        std::vector<float> logits;
        decoder.run(batch, logits);
        const std::vector<int> sources(kBeams, 0);
        decoder.reorder(sources, 4);
        batch.clear();
        for (int j = 0; j < kBeams; ++j) {
            batch.push_back({400 + j, 4, j, true});
        }
        decoder.run(batch, logits);
        stepped = status_mib("VmHWM:") - before;
    }
    fmt::print("{:<5} {:>9.1f} {:>11.1f} {:>9.1f} {:>11.1f} {:>13.1f} {:>15.1f}\n",
               type_info(type).name, file_mib, weights_mib, loaded, encoded, stepped,
               stepped - file_mib);
    std::fflush(stdout);
}

// Runs `body` in a child process and waits for it.
template <typename Body>
void in_child(Body&& body) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml

int main() {
    using namespace wim_dax::stt::engines::whisper_ggml;
    // Written first and in a child, so the writer's buffers are not in the parent's heap.
    in_child([] {
        for (const TensorType type : kTypes) {
            test::cached_model(test::base_shape(), {.weight_type = type});
        }
    });
    fmt::print("base, {} threads; MiB of peak resident memory added since before the load\n",
               kThreads);
    fmt::print("type   file_MiB weights_MiB    loaded after_encode {}-beam_step  step-file_MiB\n",
               kBeams);
    for (const TensorType type : kTypes) {
        in_child([type] { measure(type); });
    }
    return 0;
}
