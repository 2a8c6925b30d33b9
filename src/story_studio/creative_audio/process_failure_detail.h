#pragma once

// The one line that explains why a generator or installer child failed.

#include <string>
#include <string_view>

namespace wim_dax::story_studio::creative_audio {

// The first 8 non-blank lines of standard error then standard output, joined by blanks; with
// none, "process exited with {status}".
std::string process_failure_detail(std::string_view stderr_bytes, std::string_view stdout_bytes,
                                   std::string_view exit_status);

}  // namespace wim_dax::story_studio::creative_audio
