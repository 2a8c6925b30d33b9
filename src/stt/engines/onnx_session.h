#pragma once

// ONNX Runtime sessions as the engines use them: opened with the package's options, run with
// named inputs, and every runtime failure turned into an `Inference` error.

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/tensor_view.h"

namespace wim_dax::stt::engines {

// A declared input or output of a model.
struct ValueInfo {
    std::string name;
    bool is_tensor = false;
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<std::int64_t> shape;  // -1 for a free size
    std::string description;          // for logs, e.g. "tensor(float) [1, T, 80]"
};

// Input tensors by name, each owning a copy of its values. A shape that does not fit its values
// is remembered and reported by OnnxSession::run.
class SessionInputs {
public:
    SessionInputs& add(std::string name, std::vector<std::int64_t> shape,
                       std::span<const float> values);
    SessionInputs& add(std::string name, std::vector<std::int64_t> shape,
                       std::span<const std::int64_t> values);
    SessionInputs& add(std::string name, std::vector<std::int64_t> shape,
                       std::span<const std::int32_t> values);
    SessionInputs& add(std::string name, std::vector<std::int64_t> shape,
                       std::span<const bool> values);

private:
    friend class OnnxSession;
    template <typename T>
    SessionInputs& add_tensor(std::string name, const std::vector<std::int64_t>& shape,
                              std::span<const T> values);

    std::vector<std::string> names_;
    std::vector<Ort::Value> values_;
    std::optional<EngineError> error_;
};

// Every declared output of one run, in declaration order.
class SessionOutputs {
public:
    std::size_t size() const { return values_.size(); }
    bool contains(std::string_view name) const;

    // The output `name` as a tensor of T; "Missing output: {name}" when the model has none.
    template <typename T>
    std::expected<TensorView<T>, EngineError> tensor(std::string_view name) const;
    template <typename T>
    std::expected<TensorView<T>, EngineError> tensor_at(std::size_t index) const;

private:
    friend class OnnxSession;
    std::vector<std::string> names_;
    std::vector<Ort::Value> values_;
};

class OnnxSession {
public:
    const std::vector<ValueInfo>& inputs() const { return inputs_; }
    const std::vector<ValueInfo>& outputs() const { return outputs_; }
    std::vector<std::string> input_names() const;
    const ValueInfo* find_input(std::string_view name) const;

    // Runs with the given inputs and fetches every declared output.
    std::expected<SessionOutputs, EngineError> run(const SessionInputs& inputs);

    // The value of a custom metadata key; nullopt when absent or unreadable. Fails with the
    // runtime's message when the model's metadata cannot be obtained at all.
    std::expected<std::optional<std::string>, std::string> metadata_value(
        std::string_view key) const;

private:
    friend std::expected<OnnxSession, EngineError> create_session(
        const std::filesystem::path& model, std::optional<std::uint32_t> intra_op_threads);
    explicit OnnxSession(Ort::Session session);

    Ort::Session session_;
    std::vector<ValueInfo> inputs_;
    std::vector<ValueInfo> outputs_;
};

// Opens `model` on the CPU provider (memory arena off), parallel execution mode, with an
// intra-op thread count when one other than 0 is given. Logs the declared inputs and outputs.
std::expected<OnnxSession, EngineError> create_session(
    const std::filesystem::path& model, std::optional<std::uint32_t> intra_op_threads = {});

// "float", "int64", ...
std::string_view element_type_name(ONNXTensorElementDataType type);

}  // namespace wim_dax::stt::engines
