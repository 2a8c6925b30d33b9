#pragma once

// Hands the text to the user's own paste program, which does the insertion itself.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::actions::text_output {

inline constexpr std::chrono::seconds kExternalScriptTimeout{5};
// Of each output, only this much is read for the error texts.
inline constexpr std::size_t kExternalScriptOutputLimit = 16384;

// Runs the checked script with `payload` on its standard input and as its one argument (empty
// when the text is too long for an argument), its outputs in two private temporary files;
// kills its process group after the time-out. Fails with a sentence naming the exit code and
// both outputs.
std::expected<void, std::string> paste_via_external_script(std::string_view payload,
                                                           std::string_view script_path);

}  // namespace wim_dax::actions::text_output
