/*
 * Boils a failed child's two output streams down to one line, falling back to the exit status when
 * neither holds any text.
 */
#include "story_studio/creative_audio/process_failure_detail.h"

#include <vector>

#include <fmt/core.h>

#include "models/program_output.h"

namespace wim_dax::story_studio::creative_audio {

std::string process_failure_detail(std::string_view stderr_bytes, std::string_view stdout_bytes,
                                   std::string_view exit_status) {
    constexpr std::size_t kMaxLines = 8;
    // The added newline keeps an unterminated last error line from running into the first output
    // line.
    const std::string text =
        models::lossy_utf8(stderr_bytes) + "\n" + models::lossy_utf8(stdout_bytes);
    // These views point into `text`, which must stay unchanged until they are joined.
    std::vector<std::string_view> kept;
    std::string_view rest = text;
    while (!rest.empty() && kept.size() < kMaxLines) {
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Blank lines don't use up the limit: "a\r\n\n" on standard error and "b" on standard
        // output give "a b".
        if (line.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos) {
            kept.push_back(line);
        }
    }
    if (kept.empty()) {
        return fmt::format("process exited with {}", exit_status);
    }
    std::string detail;
    for (const auto line : kept) {
        if (!detail.empty()) {
            detail += ' ';
        }
        detail += line;
    }
    return detail;
}

}  // namespace wim_dax::story_studio::creative_audio
