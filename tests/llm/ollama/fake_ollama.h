#pragma once

// A fake `ollama` program on PATH for one test: it records each call's arguments, then prints,
// sleeps and exits as scripted. The fixed install places are pointed into the temporary home,
// so that only `which` finds it.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "llm/ollama/ollama_binary.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::test {

struct FakeOllamaScript {
    std::string standard_output;
    std::string standard_error;
    int exit_code = 0;
    double sleep_seconds = 0;
};

class FakeOllama {
public:
    explicit FakeOllama(TempHome& home, const FakeOllamaScript& script = {}) : home_(home) {
        const std::filesystem::path bin = home.root() / "bin";
        std::filesystem::create_directories(bin);
        calls_ = home.root() / "ollama-calls.txt";
        write_file(bin / "ollama",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$$ $*\" >> '" +
                       calls_.string() +
                       "'\n"
                       "printf '%s' '" +
                       script.standard_output +
                       "'\n"
                       "printf '%s' '" +
                       script.standard_error +
                       "' >&2\n"
                       "sleep " +
                       std::to_string(script.sleep_seconds) +
                       " >/dev/null 2>&1\n"
                       "exit " +
                       std::to_string(script.exit_code) + "\n");
        ::chmod((bin / "ollama").c_str(), 0755);
        home.set_env("PATH", bin.string() + ":/usr/local/bin:/usr/bin:/bin");
        program_ = (bin / "ollama").string();
        unfixed();
    }

    // The fixed places lie in the home and hold nothing.
    static void unfixed() {
        llm::ollama::set_ollama_fixed_paths(
            {"/nonexistent/ollama-a", "/nonexistent/ollama-b", "/nonexistent/ollama-c"});
    }

    const std::string& program() const { return program_; }

    // "<pid> <arguments>" per call.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string text = std::filesystem::exists(calls_) ? read_file(calls_) : std::string();
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

private:
    TempHome& home_;
    std::filesystem::path calls_;
    std::string program_;
};

}  // namespace wim_dax::test
