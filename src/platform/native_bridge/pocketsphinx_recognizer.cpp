/*
 * Turns recorded samples into text behind the SpeechRecognizer interface, either with the shared
 * decoder or with a speech asset found for the requested locale. The factory at the end looks for
 * an asset first and falls back to the shared decoder when there is none. Both routes ignore the
 * progressive flag and answer with a list of one element, the whole text, or pass the error on
 * unchanged.
 */
#include "platform/native_bridge/shared_speech_decoder.h"
#include "platform/native_bridge/speech_asset.h"
#include "platform/native_bridge/speech_locale.h"
#include "platform/native_bridge/speech_model.h"
#include "platform/native_bridge/speech_recognizer.h"

namespace wim_dax::platform::native_bridge {
namespace {

class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    // Nothing is kept between calls: the directory is asked for again each time, and the one
    // searched is the one the message is made from.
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

class AssetRecognizer final : public SpeechRecognizer {
public:
    AssetRecognizer(std::shared_ptr<SpeechAsset> asset, std::string locale, bool detect)
        : asset_(std::move(asset)), locale_(std::move(locale)), detect_(detect) {}

    // An instance is made only after its asset was found, so there is no reason left to give.
    std::optional<std::string> unavailable_reason() override { return std::nullopt; }

    std::expected<std::vector<std::string>, std::string> recognize(std::span<const float> samples,
                                                                   bool /*progressive*/) override {
        auto recognition = asset_->recognize(samples, locale_, detect_);
        if (!recognition) {
            return std::unexpected(recognition.error());
        }
        return std::vector<std::string>{std::move(recognition->text)};
    }

private:
    std::shared_ptr<SpeechAsset> asset_;
    std::string locale_;
    bool detect_;  // no locale was asked for
};

}  // namespace

std::unique_ptr<SpeechRecognizer> make_pocketsphinx_recognizer() {
    return std::make_unique<PocketsphinxRecognizer>();
}

std::unique_ptr<SpeechRecognizer> make_builtin_recognizer(const char* locale) {
    std::string requested = requested_locale(locale);
    if (auto asset = speech_asset_for(requested)) {
        // Judged by the caller's argument and not by `requested`: null and "" turn detection on,
        // "de" leaves it off.
        const bool detect = locale == nullptr || *locale == '\0';
        return std::make_unique<AssetRecognizer>(std::move(asset), std::move(requested), detect);
    }
    return make_pocketsphinx_recognizer();
}

}  // namespace wim_dax::platform::native_bridge
