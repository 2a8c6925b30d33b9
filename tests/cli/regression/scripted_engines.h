/*
 * Stands in for the speech engines: each load notes the path it was given and hands back a runner
 * that points to the loader, and each transcription goes through the loader's answer(), which
 * keeps a copy of the samples and returns the fixed text or a scripted error. The record of calls
 * is one public member, shared by the runners of that loader. They hold a plain pointer to it, so
 * the loader must outlive them and stay at its address.
 */
#pragma once

// An engine loader whose engines answer a fixed text and remember what they were given.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stt/engine_runners.h"

namespace wim_dax::cli::regression::regression_test {

// Samples gain one entry per transcription, failed ones included, while the other fields keep just
// the latest value. An empty optional means that Whisper was not loaded, or not run.
struct EngineCalls {
    std::vector<std::vector<float>> samples;
    std::optional<stt::engines::whisper::WhisperInferenceParams> whisper;
    std::optional<stt::engines::whisper::WhisperLoadParams> whisper_load;
    std::string sense_voice_language;
    bool sense_voice_itn = false;
    std::filesystem::path loaded_from;
};

class ScriptedLoader final : public stt::EngineLoader {
public:
    explicit ScriptedLoader(std::string text = "hello world") : text_(std::move(text)) {}

    EngineCalls calls;
    // Both failures are looked at when the call is made, so a test can set or reset them between
    // calls, even for a runner it already holds.
    std::optional<std::string> load_failure;
    std::optional<std::string> transcribe_failure;

    stt::LoadResult<stt::WhisperRunner> load_whisper(
        const std::filesystem::path& path,
        const stt::engines::whisper::WhisperLoadParams& params) override {
        // Noted before the load can fail, so the parameters of a refused load are seen too.
        calls.whisper_load = params;
        return loaded<stt::WhisperRunner, Whisper>(path);
    }
    stt::LoadResult<stt::SenseVoiceRunner> load_sense_voice(
        const std::filesystem::path& dir) override {
        return loaded<stt::SenseVoiceRunner, SenseVoice>(dir);
    }
    // The engine type is neither recorded nor used: any type gets the same kind of runner.
    stt::LoadResult<stt::SampleRunner> load_sample_engine(
        models::EngineType, const std::filesystem::path& dir) override {
        return loaded<stt::SampleRunner, Samples>(dir);
    }

private:
    stt::EngineResult answer(std::span<const float> samples) {
        // Copied, because a span owns nothing and the caller's buffer may be gone when the test
        // looks.
        calls.samples.emplace_back(samples.begin(), samples.end());
        if (transcribe_failure) {
            return std::unexpected(stt::engines::EngineError::inference(*transcribe_failure));
        }
        return stt::engines::TranscriptionResult{.text = text_};
    }

    struct Whisper final : stt::WhisperRunner {
        ScriptedLoader* owner;
        explicit Whisper(ScriptedLoader* o) : owner(o) {}
        stt::EngineResult transcribe(
            std::span<const float> samples,
            const stt::engines::whisper::WhisperInferenceParams& params) override {
            owner->calls.whisper = params;
            return owner->answer(samples);
        }
    };
    struct SenseVoice final : stt::SenseVoiceRunner {
        ScriptedLoader* owner;
        explicit SenseVoice(ScriptedLoader* o) : owner(o) {}
        stt::EngineResult transcribe(std::span<const float> samples, std::string_view language,
                                     bool use_itn) override {
            owner->calls.sense_voice_language = language;
            owner->calls.sense_voice_itn = use_itn;
            return owner->answer(samples);
        }
    };
    struct Samples final : stt::SampleRunner {
        ScriptedLoader* owner;
        explicit Samples(ScriptedLoader* o) : owner(o) {}
        stt::EngineResult transcribe(std::span<const float> samples) override {
            return owner->answer(samples);
        }
    };

    // Runner is the interface the caller sees and Scripted the class behind it, which must derive
    // from Runner for the pointer to convert.
    template <typename Runner, typename Scripted>
    stt::LoadResult<Runner> loaded(const std::filesystem::path& path) {
        calls.loaded_from = path;
        if (load_failure) {
            return std::unexpected(stt::engines::EngineError::model_not_found(*load_failure));
        }
        return std::make_unique<Scripted>(this);
    }

    std::string text_;
};

}  // namespace wim_dax::cli::regression::regression_test
