#pragma once

// The language-model transforms of a document's text: a summary, a clean-up for reading
// aloud, study notes and action items, sent to the provider the settings choose.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "llm/chat_client.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_service.h"

namespace wim_dax::tasks {
class TaskRuntime;
}

namespace wim_dax::reader {

inline constexpr std::size_t kTransformTextLimit = 24'000;
inline constexpr std::string_view kTransformTruncationMarker =
    "\n\n[Document truncated for length.]";

struct ReaderTransformServices {
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<llm::LlmClient> llm;
    std::shared_ptr<llm::PlatformLanguageModel> platform_llm;
    std::shared_ptr<secrets::SecretStore> secrets;  // none: no key is sent
    tasks::TaskRuntime* runtime = nullptr;          // runs the on-device model
};

std::expected<std::string, std::string> reader_transform_text(
    const ReaderTransformServices& services, std::string_view text, std::string_view task);

}  // namespace wim_dax::reader
