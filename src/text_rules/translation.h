#pragma once

// Translation of dictated or selected text before it is pasted: whether it is needed, by which
// route (the speech engine's English, the on-device model or a chat provider), and the output
// in the chosen mode.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "llm/chat_call.h"
#include "llm/platform_bridge.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"

namespace wim_dax::text_rules {

enum class TranslationRoute { None, WhisperEnglish, LocalAi, RemoteAi };

struct TranslationOutcome {
    std::string source_text;
    std::string text;  // what is pasted
    std::optional<std::string> translated_text;
    std::optional<std::string> source_language;
    std::optional<std::string> target_language;
    std::optional<std::string> provider_id;
    std::optional<std::string> model_id;
    bool forced = false;
    TranslationRoute route = TranslationRoute::None;
    bool operator==(const TranslationOutcome&) const = default;
};

// What a translation reaches outside itself.
struct TranslationServices {
    secrets::SecretStore* secrets = nullptr;  // provider keys; none: no key is sent
    const llm::LlmAppContext* llm = nullptr;
    const llm::PlatformBridge* bridge = &llm::system_platform_bridge();
};

// The route as the history stores it: "none", "whisper_english", "local_ai", "remote_ai".
std::string_view translation_route_name(TranslationRoute route);

// Trimmed and lower-cased; "zh-Hans" and "zh-Hant" kept as written; blank and "auto": none.
std::optional<std::string> normalize_language_code(const std::optional<std::string>& code);

std::string translation_system_prompt(std::string_view target_language);

std::expected<TranslationOutcome, std::string> translate_text(
    const std::optional<std::string>& source_language, const std::string& text,
    const settings::AppSettings& settings, const TranslationServices& services,
    bool force_translation);

// Chooses the translation provider; a remote one is refused under local privacy mode.
std::expected<void, std::string> set_translation_provider(settings::SettingsService& settings,
                                                          std::string_view provider_id);

}  // namespace wim_dax::text_rules
