#pragma once

// espeak-ng, the system voice, behind a stand-in that writes down what it is asked to say (its
// last argument) and then speaks it with the real program.

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "support/background_process.h"
#include "support/file_bytes.h"

namespace wim_dax::test {

// Writes the stand-in as `bin`/espeak-ng, appending each text said to `spoken`; the reason
// when the real espeak-ng is not installed. `bin` goes first on the program's PATH.
inline std::optional<std::string> write_espeak_stand_in(const std::filesystem::path& bin,
                                                        const std::filesystem::path& spoken) {
    auto espeak = run_process_split({"sh", "-c", "command -v espeak-ng"}).out;
    espeak = espeak.substr(0, espeak.find('\n'));
    if (espeak.empty()) {
        return "espeak-ng is not installed";
    }
    std::filesystem::create_directories(bin);
    write_file(bin / "espeak-ng",
               fmt::format("#!/bin/sh\nfor said; do :; done\nprintf '%s\\n' \"$said\" >> '{}'\n"
                           "exec '{}' \"$@\"\n",
                           spoken.string(), espeak));
    std::filesystem::permissions(bin / "espeak-ng", std::filesystem::perms::owner_all);
    return std::nullopt;
}

}  // namespace wim_dax::test
