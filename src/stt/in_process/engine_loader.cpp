/*
 * Loads speech engines from disk and hides each behind one of three runner interfaces, so callers
 * see no concrete engine type. Each load calls the engine's static load and passes the outcome to
 * wrap, which either forwards the error or moves the engine into an adapter on the heap. From then
 * on the adapter owns the engine and forwards each transcribe call to it.
 */
#include "stt/in_process/engine_loader.h"

#include "stt/engines/file_io.h"
#include "stt/engines/gigaam/gigaam_engine.h"
#include "stt/engines/moonshine/moonshine_engine.h"
#include "stt/engines/moonshine_streaming/streaming_moonshine_engine.h"
#include "stt/engines/parakeet/parakeet_engine.h"
#include "stt/engines/parakeet_tdt/engine.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "stt/engines/sense_voice/sense_voice_engine.h"
#include "stt/engines/transcribe_samples.h"
#include "stt/engines/whisper/whisper_engine.h"

namespace wim_dax::stt::in_process {
namespace {

namespace fs = std::filesystem;

// Whisper has a runner of its own because its calls carry inference parameters besides the
// samples.
class WhisperAdapter final : public WhisperRunner {
public:
    explicit WhisperAdapter(engines::whisper::WhisperEngine engine) : engine_(std::move(engine)) {}
    EngineResult transcribe(std::span<const float> samples,
                            const engines::whisper::WhisperInferenceParams& params) override {
        return engine_.transcribe(samples, params);
    }

private:
    engines::whisper::WhisperEngine engine_;
};

// Separate from SampleAdapter since each call also passes a language and the use_itn switch.
class SenseVoiceAdapter final : public SenseVoiceRunner {
public:
    explicit SenseVoiceAdapter(engines::sense_voice::SenseVoiceEngine engine)
        : engine_(std::move(engine)) {}
    EngineResult transcribe(std::span<const float> samples, std::string_view language,
                            bool use_itn) override {
        return engine_.transcribe(samples, language, use_itn);
    }

private:
    engines::sense_voice::SenseVoiceEngine engine_;
};

// Moonshine and GigaAM are run through the padding helper with no silence, as their callers
// elsewhere run them with some.
template <typename Engine, bool Padded>
class SampleAdapter final : public SampleRunner {
public:
    explicit SampleAdapter(Engine engine) : engine_(std::move(engine)) {}
    EngineResult transcribe(std::span<const float> samples) override {
        // Decided at compile time: the branch not taken is never instantiated, so an engine only
        // has to support the call its own Padded value selects.
        if constexpr (Padded) {
            return engines::transcribe_samples(engine_, samples, {});
        } else {
            return engine_.transcribe(samples);
        }
    }

private:
    Engine engine_;
};

// Runner and Adapter are named by the caller, while Loaded is deduced from the engine's load
// result. That result is taken by value so that its engine or its error can be moved out. The
// unique_ptr to the adapter converts to one to Runner on return, which requires Adapter to derive
// from Runner.
template <typename Runner, typename Adapter, typename Loaded>
LoadResult<Runner> wrap(Loaded loaded) {
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    return std::make_unique<Adapter>(std::move(*loaded));
}

// The file made from NVIDIA's checkpoint runs on our own engine; a folder of the ONNX networks,
// as the archive holds them, on ONNX Runtime.
LoadResult<SampleRunner> load_parakeet(const fs::path& model_dir) {
    namespace tdt = engines::parakeet_tdt;
    // The made file is looked for first, so a folder holding both it and the ONNX networks runs on
    // our own engine. If the file is there but fails to load, that error is returned; the networks
    // are not tried instead.
    if (const auto made = model_dir / tdt::kModelFileName; engines::has_metadata(made)) {
        return wrap<SampleRunner, SampleAdapter<tdt::ParakeetTdtEngine, false>>(
            tdt::ParakeetTdtEngine::load(made));
    }
    return wrap<SampleRunner, SampleAdapter<engines::parakeet::ParakeetEngine, false>>(
        engines::parakeet::ParakeetEngine::load(model_dir));
}

// Keeps no state of its own: what a load returns belongs to the caller, and loading again builds
// another engine.
class InProcessEngineLoader final : public EngineLoader {
public:
    LoadResult<WhisperRunner> load_whisper(
        const fs::path& model_path, const engines::whisper::WhisperLoadParams& params) override {
        return wrap<WhisperRunner, WhisperAdapter>(
            engines::whisper::WhisperEngine::load(model_path, params));
    }

    LoadResult<SenseVoiceRunner> load_sense_voice(const fs::path& model_dir) override {
        return wrap<SenseVoiceRunner, SenseVoiceAdapter>(
            engines::sense_voice::SenseVoiceEngine::load(model_dir));
    }

    LoadResult<SampleRunner> load_sample_engine(models::EngineType type,
                                                const fs::path& model_dir) override {
        using models::EngineType;
        // The flag beside each engine type picks the transcribe path: true for Moonshine and
        // GigaAM, which go through the padding helper, false for those called directly.
        switch (type) {
            case EngineType::Parakeet:
                return load_parakeet(model_dir);
            case EngineType::Moonshine:
                return wrap<SampleRunner, SampleAdapter<engines::moonshine::MoonshineEngine, true>>(
                    engines::moonshine::MoonshineEngine::load(model_dir));
            case EngineType::MoonshineStreaming:
                return wrap<
                    SampleRunner,
                    SampleAdapter<engines::moonshine_streaming::StreamingMoonshineEngine, false>>(
                    engines::moonshine_streaming::StreamingMoonshineEngine::load(model_dir));
            case EngineType::GigaAM:
                return wrap<SampleRunner, SampleAdapter<engines::gigaam::GigaAMEngine, true>>(
                    engines::gigaam::GigaAMEngine::load(model_dir));
            // Whisper and SenseVoice end up here, as their runners need more than samples and have
            // loaders above. A new engine family does too until it is given a case, and the caller
            // gets a config error.
            default:
                return std::unexpected(
                    engines::EngineError::config("not an engine family that takes samples alone"));
        }
    }
};

}  // namespace

// Each call makes a new loader, and the returned pointer shares its ownership.
std::shared_ptr<EngineLoader> engine_loader() {
    return std::make_shared<InProcessEngineLoader>();
}

}  // namespace wim_dax::stt::in_process
