#pragma once

// The built-in local server reads a chat request's fixed instructions before the first
// dictation asks: llama-server keeps what it read in its prompt cache, so a request that begins
// the same way only reads what follows.

#include <expected>
#include <string>
#include <vector>

#include "llm/local_llm/local_llm_server.h"

namespace wim_dax::llm {

// The start of a chat request: its instructions and its user message up to the words that
// differ from one request to the next.
struct PromptOpening {
    std::string system_prompt;
    std::string user_message;
};

// Sends each opening to the server as a request for one token, in order; the server's cache
// keeps every one, the last in its slot.
std::expected<void, std::string> read_prompt_openings(const local_llm::LocalLlmEndpoint& server,
                                                      const std::vector<PromptOpening>& openings);

}  // namespace wim_dax::llm
