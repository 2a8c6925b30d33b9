#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::test {

// A PulseAudio daemon of the test's own, living in the test home. It has the null sink "test"
// ("Test Output", stereo, 48 kHz), whose monitor is remapped to the mono source "mic" ("Test
// Microphone", the default source), and a second null sink "spare" ("Spare Output"). What plays
// into "test" is heard on "mic". PULSE_SERVER points at it while it runs.
class PulseDaemon {
public:
    explicit PulseDaemon(TempHome& home);
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    bool ready() const { return failure_.empty(); }
    // Why the daemon could not start, for the skip message.
    const std::string& failure() const { return failure_; }

    // pactl with these arguments, against this daemon.
    ProcessResult pactl(const std::vector<std::string>& args) const;

    // Ends the daemon (SIGTERM, then SIGKILL after 3 s), as at the end of a session.
    void stop();

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
    std::string failure_;
};

}  // namespace wim_dax::test
