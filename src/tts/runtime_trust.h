#pragma once

// Whether a speech runtime folder that the user names is one that only the user or the system
// administrator can change: Wim Dax runs the Python inside it as the user.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::tts {

// The sentence refusing `folder` when it, a folder above it, the checkout it holds, the
// checkout's entry scripts or its interpreter (with the folder the interpreter lies in) belongs
// to another user or can be changed by users other than its owner. What does not exist passes:
// nothing runs from it, and a runtime put there later meets this check when it is about to run.
std::expected<void, std::string> check_speech_runtime_folder(const std::filesystem::path& folder);

}  // namespace wim_dax::tts
