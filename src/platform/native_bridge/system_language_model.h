#pragma once

// An on-device language model as the bridge uses it. This system offers none, so nothing here
// implements it outside the tests; the bridge's steps over it are still those a model needs.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/native_bridge/apple_intelligence.h"

namespace wim_dax::platform::native_bridge {

class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;
    // The "cleanedText" of a structured answer with that one property, or the error's text.
    virtual std::expected<std::string, std::string> respond_structured(std::string_view prompt) = 0;
    virtual std::expected<std::string, std::string> respond_plain(std::string_view prompt) = 0;
};

class SystemLanguageModel {
public:
    virtual ~SystemLanguageModel() = default;
    virtual bool available() = 0;
    // A new session with these instructions and no tools.
    virtual std::unique_ptr<LanguageModelSession> open_session(std::string_view instructions) = 0;
};

// The structured answer, else the plain one, capped at `max_tokens` words; for a null or
// unavailable model the unavailability text.
AppleLLMResponse* process_text_with_model(SystemLanguageModel* model,
                                          std::string_view system_prompt, std::string_view text,
                                          std::int32_t max_tokens);

// At most `max_words` words joined by single spaces; unchanged when it has no more, or when
// `max_words` is below 1.
std::string cap_words(std::string answer, std::int32_t max_words);

}  // namespace wim_dax::platform::native_bridge
