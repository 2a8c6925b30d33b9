#pragma once

// Helpers of the story studio tests: audio made at test time and writes under a file-size limit.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_studio/story_audio_files.h"

namespace wim_dax::story_studio::test {

inline std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

// A story-rate WAV of `count` samples of `value`.
inline std::filesystem::path write_clip(const std::filesystem::path& path, std::size_t count,
                                        float value = 0.5f) {
    const auto written = write_story_wav(path, constant(count, value), kStorySampleRate);
    EXPECT_TRUE(written) << written.error();
    return path;
}

// Runs `work` in a forked child and returns the text it reports.
inline std::string run_in_child(const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::string report = work();
        [[maybe_unused]] auto sent = ::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Runs `write` in a child whose files may not grow past `limit` bytes (SIGXFSZ ignored, so a
// write fails with EFBIG instead of ending the child).
inline std::string run_with_file_size_limit(rlim_t limit,
                                            const std::function<std::string()>& write) {
    return run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        return write();
    });
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wim_dax::story_studio::test
