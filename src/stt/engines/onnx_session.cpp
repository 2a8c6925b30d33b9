/*
 * Turns the runtime's exceptions into error values at each place where the engines open a session,
 * add inputs, run, or read outputs and metadata. create_session opens the model and records its
 * declared inputs and outputs; OnnxSession::run then takes a SessionInputs and fills a
 * SessionOutputs. Both hold names and values in parallel vectors, matched by index, so the two
 * must grow in step. The views read from a SessionOutputs borrow its buffers. Sessions share one
 * runtime environment, made on first use.
 */
#include "stt/engines/onnx_session.h"

#include <cpu_provider_factory.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "platform/log/log.h"
#include "platform/threads/cpu_affinity.h"
#include "stt/engines/file_io.h"

namespace wim_dax::stt::engines {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::session";

// Callback with the signature the runtime prescribes; the unnamed parameters are not logged. Error
// and fatal messages go out as errors, everything else as warnings.
void forward_runtime_log(void*, OrtLoggingLevel severity, const char* category, const char*,
                         const char*, const char* message) {
    if (severity >= ORT_LOGGING_LEVEL_ERROR) {
        log::error(kTarget, "{}: {}", category, message);
    } else {
        log::warn(kTarget, "{}: {}", category, message);
    }
}

// The static local is built once, even when several threads open their first session together, and
// lives until the process exits, so it outlasts sessions held by ordinary objects.
Ort::Env& runtime_env() {
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "sonquill", forward_runtime_log, nullptr);
    return env;
}

ValueInfo describe(std::string name, const Ort::TypeInfo& type) {
    ValueInfo info{.name = std::move(name)};
    // Sequences, maps and the like have no element type or shape to ask for, so the defaults of
    // ValueInfo stay in place.
    if (type.GetONNXType() != ONNX_TYPE_TENSOR) {
        info.description = "non-tensor value";
        return info;
    }
    const auto tensor = type.GetTensorTypeAndShapeInfo();
    info.is_tensor = true;
    info.element = tensor.GetElementType();
    info.shape = tensor.GetShape();
    std::vector<const char*> symbols(info.shape.size(), nullptr);
    // The symbol pointers belong to the type info, not to this vector. They are copied into
    // strings below while `type` is still alive.
    tensor.GetSymbolicDimensions(symbols.data(), symbols.size());
    std::vector<std::string> dims;
    for (std::size_t i = 0; i < info.shape.size(); ++i) {
        // Only a free size can show a name. With the shape [1, -1, 80] and a symbol T for the
        // second size the text reads "1, T, 80"; without a symbol it reads "1, -1, 80".
        const bool named = info.shape[i] < 0 && symbols[i] != nullptr && symbols[i][0] != '\0';
        dims.push_back(named ? symbols[i] : std::to_string(info.shape[i]));
    }
    info.description =
        fmt::format("tensor({}) [{}]", element_type_name(info.element), fmt::join(dims, ", "));
    return info;
}

// The runtime's enum value for a C++ type, fixed at compile time. tensor_at compares it with what
// an output really holds.
template <typename T>
constexpr ONNXTensorElementDataType element_of = Ort::TypeToTensorType<T>::type;

// The runtime's default pools have a thread per core of the machine, whatever processors the
// process may run on; a process kept to fewer (taskset, a container's cpu set) gets a thread per
// processor it may use instead, where the machine's count would have its threads spin against
// each other.
void keep_pools_to_allowed_cpus(Ort::SessionOptions& options, bool intra_op_given) {
    const auto allowed = static_cast<unsigned>(threads::allowed_cpus().size());
    // An empty processor set leaves the runtime's defaults alone. So does a hardware_concurrency
    // of 0, its answer when the count is unknown, since any number is at least 0.
    if (allowed == 0 || allowed >= std::thread::hardware_concurrency()) {
        return;
    }
    // A count chosen by the caller wins, but only for the intra-op pool. With 4 of 16 processors
    // allowed and 2 threads asked for, the pools get 2 intra-op and 4 inter-op threads; with none
    // asked for, both get 4.
    if (!intra_op_given) {
        options.SetIntraOpNumThreads(static_cast<int>(allowed));
    }
    options.SetInterOpNumThreads(static_cast<int>(allowed));
}

}  // namespace

// The names are string literals, so the returned view never dangles. Types without a case, the
// undefined type among them, give "other".
std::string_view element_type_name(ONNXTensorElementDataType type) {
    switch (type) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
            return "float";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
            return "uint8";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
            return "int8";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
            return "uint16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
            return "int16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
            return "int32";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
            return "int64";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING:
            return "string";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
            return "bool";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            return "float16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
            return "double";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
            return "uint32";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
            return "uint64";
        default:
            return "other";
    }
}

// Shared body of the add overloads. The first failure is kept and turns later calls into no-ops,
// so calls can be chained without checks and run reports the earliest cause.
template <typename T>
SessionInputs& SessionInputs::add_tensor(std::string name, const std::vector<std::int64_t>& shape,
                                         std::span<const T> values) {
    if (error_) {
        return *this;
    }
    const bool valid_dims = std::ranges::all_of(shape, [](std::int64_t d) { return d >= 0; });
    // The product starts at 1, so an empty shape is a scalar and needs exactly one value. [2, 3]
    // needs six, and [1, 0, 8] needs none, which makes an empty tensor valid.
    const auto count =
        std::accumulate(shape.begin(), shape.end(), std::int64_t{1}, std::multiplies<>());
    if (!valid_dims || static_cast<std::size_t>(count) != values.size()) {
        error_ = EngineError::inference(
            fmt::format("cannot give the {} values of input '{}' the shape {}", values.size(), name,
                        shape_text(shape)));
        return *this;
    }
    try {
        Ort::AllocatorWithDefaultOptions allocator;
        // The tensor is allocated by the runtime and filled by copy, so the caller's span may go
        // away as soon as this returns.
        auto tensor = Ort::Value::CreateTensor<T>(allocator, shape.data(), shape.size());
        if (!values.empty()) {
            std::copy(values.begin(), values.end(), tensor.template GetTensorMutableData<T>());
        }
        // Both vectors are extended only after the tensor is complete, so a failed creation leaves
        // no name without its value.
        names_.push_back(std::move(name));
        values_.push_back(std::move(tensor));
    } catch (const Ort::Exception& e) {
        error_ = EngineError::inference(e.what());
    }
    return *this;
}

SessionInputs& SessionInputs::add(std::string name, std::vector<std::int64_t> shape,
                                  std::span<const float> values) {
    return add_tensor(std::move(name), shape, values);
}
SessionInputs& SessionInputs::add(std::string name, std::vector<std::int64_t> shape,
                                  std::span<const std::int64_t> values) {
    return add_tensor(std::move(name), shape, values);
}
SessionInputs& SessionInputs::add(std::string name, std::vector<std::int64_t> shape,
                                  std::span<const std::int32_t> values) {
    return add_tensor(std::move(name), shape, values);
}
// std::vector<bool> packs its bits and cannot become this span; callers need real bool storage
// such as an array.
SessionInputs& SessionInputs::add(std::string name, std::vector<std::int64_t> shape,
                                  std::span<const bool> values) {
    return add_tensor(std::move(name), shape, values);
}

bool SessionOutputs::contains(std::string_view name) const {
    return std::ranges::find(names_, name) != names_.end();
}

// Looks up the position of the name and leaves the type checks to tensor_at. This relies on names_
// and values_ having the same order.
template <typename T>
std::expected<TensorView<T>, EngineError> SessionOutputs::tensor(std::string_view name) const {
    const auto found = std::ranges::find(names_, name);
    if (found == names_.end()) {
        return std::unexpected(EngineError::inference(fmt::format("Missing output: {}", name)));
    }
    return tensor_at<T>(static_cast<std::size_t>(found - names_.begin()));
}

// The values in the view point into the runtime's buffer, so this SessionOutputs must outlive the
// view.
template <typename T>
std::expected<TensorView<T>, EngineError> SessionOutputs::tensor_at(std::size_t index) const {
    if (index >= values_.size()) {
        return std::unexpected(
            EngineError::inference(fmt::format("the model has no output number {}", index)));
    }
    const Ort::Value& value = values_[index];
    try {
        if (!value.IsTensor()) {
            return std::unexpected(
                EngineError::inference(fmt::format("output '{}' is not a tensor", names_[index])));
        }
        const auto info = value.GetTensorTypeAndShapeInfo();
        // GetTensorData reinterprets the buffer without checking its type, so a mismatch has to be
        // caught here.
        if (info.GetElementType() != element_of<T>) {
            return std::unexpected(EngineError::inference(fmt::format(
                "output '{}' holds {} values, not {}", names_[index],
                element_type_name(info.GetElementType()), element_type_name(element_of<T>))));
        }
        const std::size_t count = info.GetElementCount();
        // An empty output gives a null pointer with length 0, and its buffer is not asked for.
        const T* data = count == 0 ? nullptr : value.GetTensorData<T>();
        return TensorView<T>{.shape = info.GetShape(), .values = std::span<const T>(data, count)};
    } catch (const Ort::Exception& e) {
        return std::unexpected(EngineError::inference(e.what()));
    }
}

// The template bodies are visible only in this source file, so other files can link against just
// these element types. Reading another one, such as bool, needs a line here for both tensor and
// tensor_at.
template std::expected<TensorView<float>, EngineError> SessionOutputs::tensor(
    std::string_view) const;
template std::expected<TensorView<std::int64_t>, EngineError> SessionOutputs::tensor(
    std::string_view) const;
template std::expected<TensorView<std::int32_t>, EngineError> SessionOutputs::tensor(
    std::string_view) const;
template std::expected<TensorView<float>, EngineError> SessionOutputs::tensor_at(std::size_t) const;
template std::expected<TensorView<std::int64_t>, EngineError> SessionOutputs::tensor_at(
    std::size_t) const;
template std::expected<TensorView<std::int32_t>, EngineError> SessionOutputs::tensor_at(
    std::size_t) const;

OnnxSession::OnnxSession(Ort::Session session) : session_(std::move(session)) {
    Ort::AllocatorWithDefaultOptions allocator;
    for (std::size_t i = 0; i < session_.GetInputCount(); ++i) {
        // The runtime's name string is freed at the end of this statement; describe takes its name
        // as a std::string and so keeps a copy.
        inputs_.push_back(describe(session_.GetInputNameAllocated(i, allocator).get(),
                                   session_.GetInputTypeInfo(i)));
    }
    for (std::size_t i = 0; i < session_.GetOutputCount(); ++i) {
        outputs_.push_back(describe(session_.GetOutputNameAllocated(i, allocator).get(),
                                    session_.GetOutputTypeInfo(i)));
    }
}

std::vector<std::string> OnnxSession::input_names() const {
    std::vector<std::string> names;
    for (const auto& input : inputs_) {
        names.push_back(input.name);
    }
    return names;
}

// The pointer refers to an element of inputs_ and must not be used after the session is gone. Null
// means the model declares no such input.
const ValueInfo* OnnxSession::find_input(std::string_view name) const {
    const auto found = std::ranges::find(inputs_, name, &ValueInfo::name);
    return found == inputs_.end() ? nullptr : &*found;
}

std::expected<SessionOutputs, EngineError> OnnxSession::run(const SessionInputs& inputs) {
    // Errors stored while the inputs were being added surface here, before the runtime is called.
    if (inputs.error_) {
        return std::unexpected(*inputs.error_);
    }
    std::vector<const char*> input_names;
    for (const auto& name : inputs.names_) {
        input_names.push_back(name.c_str());
    }
    SessionOutputs outputs;
    std::vector<const char*> output_names;
    for (const auto& output : outputs_) {
        outputs.names_.push_back(output.name);
        // The pointer is taken from outputs_, which does not change during the run. Pointers into
        // outputs.names_ could dangle, because that vector may move its strings as it grows.
        output_names.push_back(output.name.c_str());
    }
    try {
        // Run returns the values in the order of output_names, which matches the order of
        // outputs.names_. Null run options select the runtime's defaults.
        outputs.values_ =
            session_.Run(Ort::RunOptions{nullptr}, input_names.data(), inputs.values_.data(),
                         inputs.values_.size(), output_names.data(), output_names.size());
    } catch (const Ort::Exception& e) {
        return std::unexpected(EngineError::inference(e.what()));
    }
    return outputs;
}

std::expected<std::optional<std::string>, std::string> OnnxSession::metadata_value(
    std::string_view key) const {
    try {
        // Only a failure here reaches the outer catch and becomes an error. Failures of the lookup
        // below end in the inner catch and count as an absent key.
        const auto metadata = session_.GetModelMetadata();
        // The lookup takes a C string, which would end at the first NUL and could match a shorter
        // key: "a\0b" would find "a".
        if (key.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        try {
            Ort::AllocatorWithDefaultOptions allocator;
            const auto value =
                metadata.LookupCustomMetadataMapAllocated(std::string(key).c_str(), allocator);
            if (!value) {
                return std::nullopt;
            }
            // Copied because the runtime's string is released when `value` goes out of scope.
            return std::string(value.get());
        } catch (const Ort::Exception&) {
            return std::nullopt;
        }
    } catch (const Ort::Exception& e) {
        return std::unexpected(e.what());
    }
}

std::expected<OnnxSession, EngineError> create_session(
    const std::filesystem::path& model, std::optional<std::uint32_t> intra_op_threads) {
    try {
        Ort::SessionOptions options;
        // This runtime has no separate layout level: its highest level is the layout level.
        options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
        // A count of 0 is treated like no count at all, here and in the call below.
        if (intra_op_threads && *intra_op_threads != 0) {
            options.SetIntraOpNumThreads(static_cast<int>(*intra_op_threads));
        }
        keep_pools_to_allowed_cpus(options, intra_op_threads && *intra_op_threads != 0);
        options.SetExecutionMode(ORT_PARALLEL);
        // This is a C function that reports failure through a status; ThrowOnError turns it into
        // the exception caught below.
        Ort::ThrowOnError(OrtSessionOptionsAppendExecutionProvider_CPU(options, 0));
        // Checked before the session is built, so this case gets a message with the path instead
        // of the runtime's own text.
        if (!has_metadata(model)) {
            return std::unexpected(
                EngineError::inference(fmt::format("File at `{}` does not exist", model.string())));
        }
        // The constructor also queries every input and output, so a failure to describe the model
        // ends in the catch below, just like a failure to load it.
        OnnxSession session(Ort::Session(runtime_env(), model.c_str(), options));
        for (const auto& input : session.inputs()) {
            log::info(kTarget, "Model input: name={}, type={}", input.name, input.description);
        }
        for (const auto& output : session.outputs()) {
            log::info(kTarget, "Model output: name={}, type={}", output.name, output.description);
        }
        return session;
    } catch (const Ort::Exception& e) {
        return std::unexpected(EngineError::inference(e.what()));
    }
}

}  // namespace wim_dax::stt::engines
