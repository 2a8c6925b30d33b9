// tied_chromium ARGS...: Chromium, from PATH, that ends with the program that started it (the
// test, or chromedriver for a WebDriver session). Chromium writes its process title over its
// environment, so the leftover sweep does not find it by the test's mark; ended with its parent,
// it takes its zygotes, renderers and helpers with it.

#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argc;
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        perror("tied_chromium: prctl");
        return 127;
    }
    // The parent may have ended before the signal was asked for, and the signal then never comes.
    if (getppid() != parent) {
        return 127;
    }
    argv[0] = "chromium";
    execvp("chromium", argv);
    perror("tied_chromium: chromium");
    return 127;
}
