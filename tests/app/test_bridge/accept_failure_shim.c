// Preloaded into the program by a test: makes one accept on a chosen port fail with ENFILE, as
// a full system file table does, once a flag file exists. The connection it took is closed and
// the flag removed, so only that accept fails.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static int listens_on_chosen_port(int listener) {
    const char* port = getenv("ACCEPT_FAILURE_PORT");
    struct sockaddr_in address;
    socklen_t length = sizeof(address);
    if (port == NULL || getsockname(listener, (struct sockaddr*)&address, &length) != 0 ||
        address.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(address.sin_port) == atoi(port);
}

int accept(int listener, struct sockaddr* address, socklen_t* length) {
    static int (*real_accept)(int, struct sockaddr*, socklen_t*) = NULL;
    if (real_accept == NULL) {
        real_accept = (int (*)(int, struct sockaddr*, socklen_t*))dlsym(RTLD_NEXT, "accept");
    }
    const int taken = real_accept(listener, address, length);
    const char* flag = getenv("ACCEPT_FAILURE_FLAG");
    if (taken < 0 || flag == NULL || !listens_on_chosen_port(listener) || unlink(flag) != 0) {
        return taken;
    }
    close(taken);
    errno = ENFILE;
    return -1;
}
