#pragma once

// Why llama-server ended before it answered its first health probe, in one sentence for the
// refine page and the dictation's history.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::llm::local_llm {

// What the server's log says went wrong, when it says something this program knows: a missing
// library, a model file it refused, its port taken.
std::optional<std::string> early_exit_reason(std::string_view log_text, std::uint16_t port);

// "Wim Dax Local stopped while loading the model ({status}): {reason}. See {log}.", without the
// reason when the log names none.
std::string early_exit_text(std::string_view status, const std::filesystem::path& log,
                            std::uint16_t port);

}  // namespace wim_dax::llm::local_llm
