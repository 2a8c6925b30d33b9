#pragma once

// A recogniser as the system speech bridge drives it: its results for one whole recording, in
// the order they arrive. The offline decoder answers with one result; tests script several.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::platform::native_bridge {

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Why it cannot run at all (its model is missing); none when it can.
    virtual std::optional<std::string> unavailable_reason() = 0;
    // 16 kHz mono samples; `progressive` asks for results that replace each other.
    virtual std::expected<std::vector<std::string>, std::string> recognize(
        std::span<const float> samples, bool progressive) = 0;
};

// The pocketsphinx decoder over the model of speech_model_dir().
std::unique_ptr<SpeechRecognizer> make_pocketsphinx_recognizer();

// The installed speech asset when it is ready and serves `locale` (null or empty: the current
// locale), else pocketsphinx.
std::unique_ptr<SpeechRecognizer> make_builtin_recognizer(const char* locale);

}  // namespace wim_dax::platform::native_bridge
