/*
 * Builds one folder or file for each reason to refuse a watch folder and pairs its path with the
 * exact sentence expected. The list varies with the machine: /dev/shm is added where it exists,
 * and a folder owned by another user when the tests run as root.
 */
#pragma once

// Folders the running program must not watch, made in a test's home, each with the sentence
// that refuses it wherever a folder to watch is chosen.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_bytes.h"

namespace wim_dax::test {

struct RefusedWatchFolder {
    std::string path;
    std::string error;
};

inline std::vector<RefusedWatchFolder> refused_watch_folders(const std::filesystem::path& home) {
    namespace fs = std::filesystem;
    // Ends the refusals about where a folder lies or whose it is; the two "is not a folder"
    // sentences go without it.
    const std::string tail = ", so Wim Dax does not watch it.";
    const fs::path open = home / "open";
    fs::create_directories(open);
    // Set explicitly because the umask usually strips the write bits for others from a newly
    // created folder.
    fs::permissions(open, fs::perms(0777));
    const fs::path wav = home / "talk.wav";
    write_file(wav, "RIFF");
    const fs::path missing = home / "missing";
    // open/new is never created: its refusal names the writable parent instead, and missing stays
    // absent too.
    std::vector<RefusedWatchFolder> folders = {
        {"/tmp", "The folder /tmp is writable by other users" + tail},
        {open.string(), "The folder " + open.string() + " is writable by other users" + tail},
        {(open / "new").string(), "The folder " + (open / "new").string() + " lies in " +
                                      open.string() + ", which is writable by other users" + tail},
        {"/proc/self",
         "The folder /proc/self lies in /proc, which holds the system's own files" + tail},
        {"/sys", "The folder /sys holds the system's own files" + tail},
        {"Recordings", "The folder Recordings is not an absolute path" + tail},
        {missing.string(), "'" + missing.string() + "' is not a folder"},
        {wav.string(), "'" + wav.string() + "' is not a folder"},
    };
    if (fs::is_directory("/dev/shm")) {
        folders.push_back({"/dev/shm", "The folder /dev/shm is writable by other users" + tail});
    }
    if (::geteuid() == 0) {  // only the administrator gives a folder away
        const fs::path theirs = home / "theirs";
        fs::create_directories(theirs);
        EXPECT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        folders.push_back(
            {theirs.string(), "The folder " + theirs.string() + " belongs to another user" + tail});
    }
    return folders;
}

}  // namespace wim_dax::test
