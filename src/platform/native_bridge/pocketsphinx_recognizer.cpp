#include "platform/native_bridge/shared_speech_decoder.h"
#include "platform/native_bridge/speech_model.h"
#include "platform/native_bridge/speech_recognizer.h"

namespace wim_dax::platform::native_bridge {
namespace {

class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    std::optional<std::string> unavailable_reason() override {
        const auto dir = speech_model_dir();
        if (find_speech_model(dir)) {
            return std::nullopt;
        }
        return speech_model_missing(dir);
    }

    std::expected<std::vector<std::string>, std::string> recognize(std::span<const float> samples,
                                                                   bool /*progressive*/) override {
        auto recognition = recognize_with_shared_decoder(samples);
        if (!recognition) {
            return std::unexpected(recognition.error());
        }
        return std::vector<std::string>{std::move(recognition->text)};
    }
};

}  // namespace

std::unique_ptr<SpeechRecognizer> make_pocketsphinx_recognizer() {
    return std::make_unique<PocketsphinxRecognizer>();
}

}  // namespace wim_dax::platform::native_bridge
