/*
 * Makes the small checkpoint that the model file tests start from and writes it in the safetensors
 * layout: the header's length in eight bytes, the JSON header, then the tensor bytes end to end.
 */
#include "checkpoint_writer.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace wim_dax::stt::engines::parakeet_tdt::test {

std::vector<float> matrix_values() {
    std::vector<float> values(64);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Steps of 1/8 from -2 to 5.875.
        values[i] = static_cast<float>(i) / 8.0f - 2.0f;
    }
    return values;
}

std::vector<HubTensor> hub_tensors() {
    // The variances are short by kEps, so adding it back under the root gives 4 and 1, and the
    // scales come out as 2 / 2 = 1 and 3 / 1 = 3.
    return {
        {kConv + "depthwise_conv.weight", {2, 1, 2}, {1, 2, 3, 4}},
        {kConv + "norm.weight", {2}, {2, 3}},
        {kConv + "norm.bias", {2}, {0.5f, -1}},
        {kConv + "norm.running_mean", {2}, {1, 0.5f}},
        {kConv + "norm.running_var", {2}, {4 - kEps, 1 - kEps}},
        {kConv + "norm.num_batches_tracked", {}, {}},
        {"decoder.lstm.bias_ih_l0", {2}, {1, 2}},
        {"decoder.lstm.bias_hh_l0", {2}, {10, 20}},
        {kMatrix, {2, 32}, matrix_values()},
        {"joint.head.bias", {1}, {7}},
    };
}

void write_safetensors(const std::filesystem::path& path, const std::vector<HubTensor>& tensors) {
    nlohmann::json header = nlohmann::json::object();
    std::string data;
    for (const auto& tensor : tensors) {
        // Both have to be empty: a shape of {0} without values is still an F32 tensor, of no
        // bytes.
        const bool counter = tensor.values.empty() && tensor.shape.empty();
        const std::string bytes =
            counter ? std::string(8, '\0')
                    : std::string(reinterpret_cast<const char*>(tensor.values.data()),
                                  tensor.values.size() * sizeof(float));
        // Offsets count from the start of the data section, so they are taken before the bytes are
        // appended. The JSON object sorts its names, which is why the header's order need not
        // match the data's.
        header[tensor.name] = {{"dtype", counter ? "I64" : "F32"},
                               {"shape", tensor.shape},
                               {"data_offsets", {data.size(), data.size() + bytes.size()}}};
        data += bytes;
    }
    const std::string text = header.dump();
    const std::uint64_t size = text.size();
    // Binary mode keeps the bytes from being translated on platforms that change line ends.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out << text << data;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt::test
