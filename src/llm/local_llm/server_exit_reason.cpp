/*
 * Turns the log of a server that ended early into one readable sentence. The log is read whole and
 * searched for a few fixed phrases; the first match in a set order gives the reason, and the
 * status and the log's path are put around it. A log with none of the phrases still yields a
 * sentence.
 */
#include "llm/local_llm/server_exit_reason.h"

#include <array>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "platform/text/utf8.h"

namespace wim_dax::llm::local_llm {
namespace {

constexpr std::string_view kMissingLibrary = "error while loading shared libraries: ";
// llama.cpp's own words when it cannot read the model file.
constexpr std::array<std::string_view, 3> kRefusedModel = {
    "error loading model", "failed to load model", "invalid magic characters"};
constexpr std::string_view kPortTaken = "couldn't bind HTTP server socket";

// A log that cannot be opened gives an empty text, so no phrase matches and the message goes
// without a reason.
std::string read_log(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "libggml.so" of "...shared libraries: libggml.so: cannot open shared object file: ...".
std::string library_name(std::string_view log_text, std::size_t at) {
    // `at` must be where kMissingLibrary was found. The name runs to the next colon or line feed,
    // or to the end of the text when the log breaks off there.
    std::string_view rest = log_text.substr(at + kMissingLibrary.size());
    rest = rest.substr(0, rest.find_first_of(":\n"));
    return text::utf8_lossy(rest);
}

}  // namespace

std::optional<std::string> early_exit_reason(std::string_view log_text, std::uint16_t port) {
    if (const auto at = log_text.find(kMissingLibrary); at != std::string_view::npos) {
        return fmt::format("llama-server cannot run because the library {} is missing",
                           library_name(log_text, at));
    }
    if (log_text.find(kPortTaken) != std::string_view::npos) {
        return fmt::format("another program took port {} before llama-server could listen on it",
                           port);
    }
    // Searched last: a log holding both the port phrase and a model phrase reports the port.
    for (const std::string_view refused : kRefusedModel) {
        if (log_text.find(refused) != std::string_view::npos) {
            return std::string("llama-server could not load the model file");
        }
    }
    return std::nullopt;
}

std::string early_exit_text(std::string_view status, const std::filesystem::path& log,
                            std::uint16_t port) {
    const std::string where = text::utf8_lossy(log.native());
    if (const auto reason = early_exit_reason(read_log(log), port)) {
        return fmt::format("Wim Dax Local stopped while loading the model ({}): {}. See {}.",
                           status, *reason, where);
    }
    return fmt::format("Wim Dax Local stopped while loading the model ({}). See {}.", status,
                       where);
}

}  // namespace wim_dax::llm::local_llm
