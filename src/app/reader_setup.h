#pragma once

#include <memory>

#include "app/local_llm_runtime.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The Reader's document commands, with their own provider client for the text transforms.
void register_reader_document_commands(const shell::AppHandle& app,
                                       platform::CommandDispatcher& dispatcher,
                                       std::shared_ptr<secrets::SecretStore> secrets,
                                       const std::shared_ptr<LocalLlmRuntime>& local_llm);

}  // namespace wim_dax::app
