// leftover_sweeper PID MARK: waits until process PID has ended, however it ended, then kills
// every process whose environment holds MARK (a NAME=VALUE entry), until none is left.
//
// A test program starts it once (see leftover_sweep.cpp) with a mark that everything the test
// starts inherits: Xvfb, sway, chromedriver and its browsers, the program under test and what it
// starts in turn, also those that leave the test's process group or session. It runs outside the
// test's process tree and session, so that neither ctest's kill of a timed-out test nor a kill of
// the whole CI run reaches it first. It forks once: the first process exits as soon as the
// second watches PID, so the test knows the watch is in place when its start returns.

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRounds = 200 };

// True when the NUL-separated environment in /proc/PID/environ holds `mark` as an entry.
static bool carries_mark(const char* pid, const char* mark) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/environ", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // An environment larger than this is not one the test gave.
    static char text[1 << 20];
    size_t used = 0;
    for (;;) {
        const ssize_t n = read(fd, text + used, sizeof text - 1 - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += (size_t)n;
        if (used == sizeof text - 1) {
            break;
        }
    }
    close(fd);
    text[used] = '\0';
    for (size_t at = 0; at < used; at += strlen(text + at) + 1) {
        if (strcmp(text + at, mark) == 0) {
            return true;
        }
    }
    return false;
}

// Kills every marked process but this one; how many there were.
static int sweep_once(const char* mark) {
    DIR* proc = opendir("/proc");
    if (proc == NULL) {
        return 0;
    }
    const pid_t self = getpid();
    int killed = 0;
    for (struct dirent* entry; (entry = readdir(proc)) != NULL;) {
        char* end = NULL;
        const long pid = strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) {
            continue;
        }
        if (carries_mark(entry->d_name, mark) && kill((pid_t)pid, SIGKILL) == 0) {
            ++killed;
        }
    }
    closedir(proc);
    return killed;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const pid_t owner = (pid_t)atol(argv[1]);
    const int owner_fd = (int)syscall(SYS_pidfd_open, owner, 0);
    if (owner_fd < 0) {
        return 1;
    }
    const pid_t watcher = fork();
    if (watcher != 0) {
        return watcher > 0 ? 0 : 1;
    }
    struct pollfd ended = {.fd = owner_fd, .events = POLLIN, .revents = 0};
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    // A process killed in one round may still be listed in the next while it dies; a process
    // forked just before its parent was killed shows up only in a later round.
    const struct timespec pause = {.tv_sec = 0, .tv_nsec = 20 * 1000 * 1000};
    for (int round = 0; round < kMaxRounds && sweep_once(argv[2]) > 0; ++round) {
        nanosleep(&pause, NULL);
    }
    return 0;
}
