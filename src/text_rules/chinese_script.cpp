/*
 * Picks an OpenCC configuration from the selected language, runs the text through a converter
 * opened for this one call, and returns the result. No state survives between calls. An empty
 * result covers two cases, a language that needs no conversion and a failure in OpenCC; only the
 * log level tells them apart.
 */
#include "text_rules/chinese_script.h"

#include <memory>

#include <opencc.h>

#include "platform/log/log.h"
#include "settings/field/selected_language.h"

namespace wim_dax::text_rules {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::post_process";

// Owns one OpenCC handle. Copying is deleted because two owners would close the same handle twice.
class OpenccConverter {
public:
    explicit OpenccConverter(const char* config) : handle_(opencc_open(config)) {}
    ~OpenccConverter() {
        if (ok()) {
            opencc_close(handle_);
        }
    }
    OpenccConverter(const OpenccConverter&) = delete;
    OpenccConverter& operator=(const OpenccConverter&) = delete;

    // OpenCC reports a failed open with the value -1 instead of null, so a null test would miss
    // it.
    bool ok() const { return handle_ != reinterpret_cast<opencc_t>(-1); }

    std::optional<std::string> convert(std::string_view text) const {
        struct Freer {
            void operator()(char* converted) const { opencc_convert_utf8_free(converted); }
        };
        // The length is passed along because a string_view need not end in a null byte. The result
        // is allocated by OpenCC and has to go back through its own free function.
        const std::unique_ptr<char, Freer> converted(
            opencc_convert_utf8(handle_, text.data(), text.size()));
        if (!converted) {
            return std::nullopt;
        }
        return std::string(converted.get());
    }

private:
    opencc_t handle_;
};

}  // namespace

std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                  std::string_view text) {
    const std::string& language = settings::field::selected_language(settings);
    // The match is exact: a bare "zh" gets no configuration and is left unconverted.
    const char* config = language == "zh-Hans"   ? "tw2sp.json"
                         : language == "zh-Hant" ? "s2twp.json"
                                                 : nullptr;
    if (config == nullptr) {
        log::debug(kLogTarget,
                   "selected_language is not Simplified or Traditional Chinese; skipping "
                   "translation");
        return std::nullopt;
    }
    log::debug(kLogTarget, "Starting Chinese translation using OpenCC for language: {}", language);
    const OpenccConverter converter(config);
    std::optional<std::string> converted;
    if (converter.ok()) {
        converted = converter.convert(text);
    }
    // Reached with no value both when the open failed and when the conversion itself failed.
    if (!converted) {
        log::error(kLogTarget,
                   "Failed to initialize OpenCC converter: {}. Falling back to original "
                   "transcription.",
                   opencc_error());
        return std::nullopt;
    }
    log::debug(kLogTarget, "OpenCC translation completed. Input length: {}, Output length: {}",
               text.size(), converted->size());
    return converted;
}

}  // namespace wim_dax::text_rules
