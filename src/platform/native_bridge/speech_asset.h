#pragma once

// The speech asset of the built-in recogniser: a neural recogniser whose model is fetched and
// made on this computer. The program installs it at start-up; until its model is ready, and for
// a language it does not serve, the pocketsphinx model answers English as the recogniser of last
// resort.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/native_bridge/pocketsphinx_decoder.h"

namespace wim_dax::platform::native_bridge {

class SpeechAsset {
public:
    virtual ~SpeechAsset() = default;
    // Whether its model is on disk and can be loaded.
    virtual bool ready() const = 0;
    // Whether it hears the language of a locale ("de-DE", "pt_BR", "en").
    virtual bool serves(std::string_view locale) const = 0;
    // 16 kHz mono samples as one recording, in the language of `locale`; with `detect` (no
    // language was asked for), in the language spoken where the asset can tell, else `locale`'s.
    virtual std::expected<Recognition, std::string> recognize(std::span<const float> samples,
                                                              std::string_view locale,
                                                              bool detect) = 0;
};

// Set once by the program's start; none before (and in programs that install none).
void install_speech_asset(std::shared_ptr<SpeechAsset> asset);
std::shared_ptr<SpeechAsset> installed_speech_asset();

// The installed asset when it is ready and serves `locale`.
std::shared_ptr<SpeechAsset> speech_asset_for(std::string_view locale);

}  // namespace wim_dax::platform::native_bridge
